#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates formats/font_8x16.cpp (and formats/FONT-LICENSE.txt) from the
Terminus console font of Debian's console-setup-linux package.

Each code page 437 byte gets the glyph of its Unicode character, as the
program's own table in formats/cp437.cpp has it. Characters the font lacks
get a close substitute (another character, or one derived from another
glyph), else a hollow box; every such fallback is printed.

Usage: tools/make_font.py [--font PSF] [--copyright FILE] [--output CPP] [--license TXT]
"""

import argparse
import gzip
import pathlib
import re
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_FONT = "/usr/share/consolefonts/Uni2-Terminus16.psf.gz"
DEFAULT_COPYRIGHT = "/usr/share/doc/console-setup-linux/copyright.fonts.gz"
COPYRIGHT_LINE = "Copyright (c) 2010 Dimitar Toshkov Zhekov"
WIDTH, HEIGHT = 8, 16

CP437_SOURCE = ROOT / "formats" / "cp437.cpp"


def read_cp437_table(path=CP437_SOURCE):
    """What each code page 437 byte shows, as the program has it: the U"..."
    literals of kTableText in formats/cp437.cpp (0x00 as a blank, 0xFF the
    non-breaking space)."""
    source = path.read_text(encoding="utf-8")
    start = re.search(r"kTableText\[\]\s*=", source)
    if start is None:
        sys.exit(f"{path}: no kTableText")
    # The literals, blanks and comments up to the ";" that ends the table.
    token = re.compile(r'\s+|//[^\n]*|U"((?:[^"\\]|\\.)*)"')
    literals, at = [], start.end()
    while (match := token.match(source, at)) is not None:
        if match.group(1) is not None:
            literals.append(match.group(1))
        at = match.end()
    if not source.startswith(";", at):
        sys.exit(f"{path}: kTableText is not a row of U\"...\" literals")

    def unescape(m):
        text = m.group(0)
        if text[1] in "uU":
            return chr(int(text[2:], 16))
        return text[1]  # \\, \" or \'

    table = "".join(re.sub(r"\\(?:u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", unescape, lit) for lit in literals)
    if len(table) != 256:
        sys.exit(f"{path}: kTableText has {len(table)} characters, not 256")
    return table


CP437 = read_cp437_table()

BLANK_BYTES = (0x00, 0x20, 0xFF)

# Substitutes, tried in order when the font lacks a character or has only
# an approximation of it (a glyph listed first for another character):
#   ("char", c)       the glyph of another character
#   ("invert", c)     the glyph of c with every pixel flipped
#   ("outline", c)    the edge pixels of the glyph of c
#   ("rows", a, b)    rows a..b-1 filled
#   ("bits", m)       every row set to the bit mask m
#   ("triangle", d)   a solid triangle pointing up, down, left or right
#   ("box", arms)     box drawing lines, see box_lines
SUBSTITUTES = {
    "►": [("triangle", "right")],
    "◄": [("triangle", "left")],
    "▲": [("triangle", "up")],
    "▼": [("triangle", "down")],
    "○": [("outline", "●")],
    "◘": [("invert", "•")],
    "◙": [("invert", "○")],
    "▬": [("rows", 9, 13)],
    "▓": [("invert", "░")],
    "▀": [("rows", 0, 8)],
    "▄": [("rows", 8, 16)],
    "▌": [("bits", 0xF0)],
    "▐": [("bits", 0x0F)],
    "\u00b5": [("char", "\u03bc")],  # micro sign: Greek mu
    "\u00df": [("char", "\u03b2")],  # sharp s: Greek beta
    "\u03a9": [("char", "\u2126")],  # Omega: ohm sign
    "\u03b5": [("char", "\u2208")],  # epsilon: element of
    "∙": [("char", "·"), ("char", "•")],
    "·": [("char", "∙")],
}

# The arms (up, down, left, right) of the box drawing characters with a
# double line: 0 none, 1 single line, 2 double line.
BOX_ARMS = {
    "╡": (1, 1, 2, 0), "╢": (2, 2, 1, 0), "╖": (0, 2, 1, 0), "╕": (0, 1, 2, 0),
    "╣": (2, 2, 2, 0), "║": (2, 2, 0, 0), "╗": (0, 2, 2, 0), "╝": (2, 0, 2, 0),
    "╜": (2, 0, 1, 0), "╛": (1, 0, 2, 0), "╞": (1, 1, 0, 2), "╟": (2, 2, 0, 1),
    "╚": (2, 0, 0, 2), "╔": (0, 2, 0, 2), "╩": (2, 0, 2, 2), "╦": (0, 2, 2, 2),
    "╠": (2, 2, 0, 2), "═": (0, 0, 2, 2), "╬": (2, 2, 2, 2), "╧": (1, 0, 2, 2),
    "╨": (2, 0, 1, 1), "╤": (0, 1, 2, 2), "╥": (0, 2, 1, 1), "╙": (2, 0, 0, 1),
    "╘": (1, 0, 0, 2), "╒": (0, 1, 0, 2), "╓": (0, 2, 0, 1), "╫": (2, 2, 1, 1),
    "╪": (1, 1, 2, 2),
}
for _ch, _arms in BOX_ARMS.items():
    SUBSTITUTES.setdefault(_ch, []).append(("box", _arms))

# Where single box lines run (the column and row of the font's own lines);
# double lines run one pixel to either side.
BOX_X, BOX_Y = 3, 7


def hollow_box():
    rows = [0] * HEIGHT
    rows[2] = rows[13] = 0x7E
    for y in range(3, 13):
        rows[y] = 0x42
    return rows


def glyph_code_points_psf1(table, glyphs):
    """For each glyph, the code points it is listed for (PSF1: UCS-2 values,
    0xFFFF ends a glyph, 0xFFFE starts the sequences, which are skipped)."""
    lists, pos = [], 0
    for _ in range(glyphs):
        points, in_sequence = [], False
        while True:
            (value,) = struct.unpack_from("<H", table, pos)
            pos += 2
            if value == 0xFFFF:
                break
            if value == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                points.append(value)
        lists.append(points)
    return lists


def glyph_code_points_psf2(table, glyphs):
    """The same for PSF2: UTF-8, 0xFF ends a glyph, 0xFE starts the sequences."""
    lists, pos = [], 0
    for _ in range(glyphs):
        end = table.index(b"\xff", pos)
        single = table[pos:end].split(b"\xfe", 1)[0]
        pos = end + 1
        lists.append([ord(ch) for ch in single.decode("utf-8")])
    return lists


def split_mapping(lists):
    """({code point: glyph} for the first code point of each glyph,
    {code point: glyph} for the others)."""
    exact, alias = {}, {}
    for glyph, points in enumerate(lists):
        if points:
            exact.setdefault(points[0], glyph)
        for point in points[1:]:
            alias.setdefault(point, glyph)
    return exact, {c: g for c, g in alias.items() if c not in exact}


def read_psf(path):
    """Returns (glyph rows, exact mapping, alias mapping)."""
    opener = gzip.open if str(path).endswith(".gz") else open
    with opener(path, "rb") as file:
        data = file.read()
    if data[:2] == b"\x36\x04":
        mode, charsize = data[2], data[3]
        glyphs = 512 if mode & 0x01 else 256
        width, height, offset, has_table = 8, charsize, 4, bool(mode & 0x06)
        table_reader = glyph_code_points_psf1
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, headersize, flags, glyphs, charsize, height, width = struct.unpack_from("<7I", data, 4)
        offset, has_table = headersize, bool(flags & 0x01)
        table_reader = glyph_code_points_psf2
    else:
        sys.exit(f"{path}: not a PSF font")
    if (width, height) != (WIDTH, HEIGHT) or charsize != HEIGHT:
        sys.exit(f"{path}: glyphs are {width}x{height}, expected {WIDTH}x{HEIGHT}")
    if not has_table:
        sys.exit(f"{path}: the font has no Unicode table")
    bitmaps = [list(data[offset + i * charsize: offset + (i + 1) * charsize]) for i in range(glyphs)]
    table = data[offset + glyphs * charsize:]
    return (bitmaps, *split_mapping(table_reader(table, glyphs)))


class Font:
    def __init__(self, bitmaps, exact, alias):
        self.bitmaps = bitmaps
        self.exact = exact  # code points a glyph is listed for first
        self.alias = alias  # code points a glyph stands in for

    def glyph(self, ch, depth=0):
        """The rows for ch and how they were found (None: the font's own
        glyph); None if nothing fits."""
        if ord(ch) in self.exact:
            return self.bitmaps[self.exact[ord(ch)]], None
        if depth <= 2:
            for substitute in SUBSTITUTES.get(ch, []):
                rows = self.derive(substitute, depth)
                if rows is not None:
                    return rows, describe(substitute)
        if ord(ch) in self.alias:
            return self.bitmaps[self.alias[ord(ch)]], "kept"
        return None

    def why_missing(self, ch):
        glyph = self.alias.get(ord(ch))
        if glyph is None:
            return "not in the font"
        first = next(c for c, g in self.exact.items() if g == glyph)
        return f"the font gives it the glyph of U+{first:04X} {chr(first)}"

    def derive(self, substitute, depth):
        kind = substitute[0]
        if kind == "rows":
            return [0xFF if substitute[1] <= y < substitute[2] else 0 for y in range(HEIGHT)]
        if kind == "bits":
            return [substitute[1]] * HEIGHT
        if kind == "triangle":
            return triangle(substitute[1])
        if kind == "box":
            return box_lines(*substitute[1])
        found = self.glyph(substitute[1], depth + 1)
        if found is None:
            return None
        rows = found[0]
        if kind == "char":
            return rows
        if kind == "invert":
            return [row ^ 0xFF for row in rows]
        if kind == "outline":
            return outline(rows)
        raise ValueError(kind)


def to_rows(pixels):
    rows = [0] * HEIGHT
    for x, y in pixels:
        rows[y] |= 0x80 >> x
    return rows


def triangle(direction):
    """A solid triangle in the 7 by 7 square at columns 0-6, rows 4-10."""
    pixels = set()
    for k in range(7):
        for i in range(7):
            if direction == "up":
                hit = abs(i - 3) <= k // 2  # widths 1 1 3 3 5 5 7
            elif direction == "down":
                hit = abs(i - 3) <= (6 - k) // 2
            elif direction == "right":
                hit = i <= 2 * min(k, 6 - k)  # widths 1 3 5 7 5 3 1
            else:
                hit = 6 - i <= 2 * min(k, 6 - k)
            if hit:
                pixels.add((i, 4 + k))
    return to_rows(pixels)


def box_lines(up, down, left, right):
    """Lines from the middle of the cell to the edges it names. A double arm
    is a strip three pixels wide of which the edges are drawn; where it meets
    another double arm the strips overlap, giving the inner and outer corners,
    and where it meets a single line it stops at that line."""
    vertical_double = 2 in (up, down)
    horizontal_double = 2 in (left, right)
    double, single = set(), set()

    def strip(xs, ys, kind):
        target = double if kind == 2 else single
        target.update((x, y) for x in xs for y in ys)

    reach_y = 1 if horizontal_double else 0
    reach_x = 1 if vertical_double else 0
    if up:
        strip(wide(BOX_X, up), range(0, BOX_Y + 1 + (reach_y if up == 2 else 0)), up)
    if down:
        strip(wide(BOX_X, down), range(BOX_Y - (reach_y if down == 2 else 0), HEIGHT), down)
    if left:
        strip(range(0, BOX_X + 1 + (reach_x if left == 2 else 0)), wide(BOX_Y, left), left)
    if right:
        strip(range(BOX_X - (reach_x if right == 2 else 0), WIDTH), wide(BOX_Y, right), right)

    def inside(x, y):
        return not (0 <= x < WIDTH and 0 <= y < HEIGHT) or (x, y) in double

    interior = {(x, y) for x, y in double
                if all(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))}
    return to_rows((double - interior) | (single - interior))


def wide(middle, kind):
    return range(middle - 1, middle + 2) if kind == 2 else range(middle, middle + 1)


def pixel(rows, x, y):
    return 0 <= y < HEIGHT and 0 <= x < WIDTH and bool(rows[y] & (0x80 >> x))


def outline(rows):
    out = [0] * HEIGHT
    for y in range(HEIGHT):
        for x in range(WIDTH):
            inner = all(pixel(rows, x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if pixel(rows, x, y) and not inner:
                out[y] |= 0x80 >> x
    return out


def describe(substitute):
    kind = substitute[0]
    if kind in ("char", "invert", "outline"):
        ch = substitute[1]
        return f"{kind} of U+{ord(ch):04X} {ch}"
    if kind == "rows":
        return f"rows {substitute[1]} to {substitute[2] - 1} filled"
    if kind == "bits":
        return f"rows of bits 0x{substitute[1]:02X}"
    if kind == "triangle":
        return f"a triangle pointing {substitute[1]}"
    return "box lines drawn by the script"


def comment(byte):
    ch = CP437[byte]
    if byte in BLANK_BYTES:
        return f"0x{byte:02X} blank (U+{ord(ch):04X})"
    return f"0x{byte:02X} {ch} (U+{ord(ch):04X})"


def build(font):
    glyphs = []
    for byte, ch in enumerate(CP437):
        if byte in BLANK_BYTES:
            glyphs.append([0] * HEIGHT)
            continue
        found = font.glyph(ch)
        if found is None:
            print(f"0x{byte:02X} U+{ord(ch):04X} {ch}: not in the font, hollow box")
            glyphs.append(hollow_box())
            continue
        rows, how = found
        if how is not None:
            print(f"0x{byte:02X} U+{ord(ch):04X} {ch}: {font.why_missing(ch)}, {how}")
        glyphs.append(rows)
    return glyphs


def cpp_source(glyphs, font_name):
    lines = [
        "// SPDX-License-Identifier: OFL-1.1",
        f"// Generated by tools/make_font.py from {font_name}, part of the Terminus Font",
        f"// ({COPYRIGHT_LINE}, SIL Open Font License 1.1; see",
        "// formats/FONT-LICENSE.txt). Do not edit by hand: change the script and run it again.",
        "",
        '#include "formats/font.h"',
        "",
        "namespace spredix {",
        "",
        "const std::uint8_t kFont8x16[256][16] = {",
    ]
    for byte, rows in enumerate(glyphs):
        hex_rows = ", ".join(f"0x{row:02X}" for row in rows)
        lines.append(f"    {{{hex_rows}}},  // {comment(byte)}")
    lines += ["};", "", "}  // namespace spredix", ""]
    return "\n".join(lines)


def license_text(copyright_path):
    with gzip.open(copyright_path, "rt", encoding="utf-8") as file:
        lines = file.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Terminus Font is licensed"))
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("== ")), len(lines))
    body = [line.rstrip() for line in lines[start:end]]
    while body and not body[-1]:
        body.pop()
    header = [
        "The text font (formats/font_8x16.cpp) is made from the Terminus Font, as",
        "shipped in Debian's console-setup-linux package (Uni2-Terminus16.psf.gz),",
        "by tools/make_font.py. Its licence:",
        "",
    ]
    return "\n".join(header + body) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", default=DEFAULT_FONT)
    parser.add_argument("--copyright", default=DEFAULT_COPYRIGHT)
    parser.add_argument("--output", default=str(ROOT / "formats" / "font_8x16.cpp"))
    parser.add_argument("--license", default=str(ROOT / "formats" / "FONT-LICENSE.txt"))
    args = parser.parse_args()

    font = Font(*read_psf(args.font))
    glyphs = build(font)
    pathlib.Path(args.output).write_text(cpp_source(glyphs, pathlib.Path(args.font).name), encoding="utf-8")
    pathlib.Path(args.license).write_text(license_text(args.copyright), encoding="utf-8")
    print(f"wrote {args.output} and {args.license}")


if __name__ == "__main__":
    main()
