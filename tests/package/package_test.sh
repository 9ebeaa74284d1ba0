#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package_test.sh BUILD_DIR WORK_DIR SOURCE_DIR
# Builds the Debian package from BUILD_DIR and checks it as Debian and a
# user would: lintian finds no error or warning (its full output, also at
# --pedantic, is kept in WORK_DIR/lintian.txt); then, unpacked into
# WORK_DIR/root (dpkg -x, nothing is installed on the machine), the three
# programs run from /usr/bin, their --version and --help, the desktop
# entries, the icons, the AppStream data, the manual pages in both
# languages, the copyright file and the changelog. Exit 77 (skipped) when a
# tool it needs is not installed.
set -euo pipefail

build=$1
work=$2
source=$3
programs=(spredix_nl spredix_en spredix_en_fast)
declare -A entry_name=(
  [spredix_nl]="SPREDIX - Nederlands"
  [spredix_en]="SPREDIX - English"
  [spredix_en_fast]="SPREDIX - English, fast build"
)
declare -A usage_line=(
  [spredix_nl]="Gebruik: spredix_nl [opties]"
  [spredix_en]="Usage: spredix_en [options]"
  [spredix_en_fast]="Usage: spredix_en_fast [options]"
)
# The sections of a manual page, in its language.
english_sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "WINDOW KEYS" "KEY SCRIPTS" "EXIT STATUS" ENVIRONMENT FILES
  EXAMPLES BUGS "SEE ALSO")
dutch_sections=(NAAM OVERZICHT BESCHRIJVING OPTIES "TOETSEN IN HET VENSTER" TOETSENSCRIPTS AFSLUITSTATUS OMGEVING
  BESTANDEN VOORBEELDEN FOUTEN "ZIE OOK")
width=80

# tool:Debian package
for need in cpack:cmake dpkg-deb:dpkg lintian:lintian appstreamcli:appstream desktop-file-validate:desktop-file-utils \
  man:man-db readelf:binutils; do
  command -v "${need%%:*}" >/dev/null || { echo "skipped: ${need%%:*} is not installed (${need#*:})"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The longest line of standard input, in characters.
longest() {
  local line most=0
  while IFS= read -r line; do ((${#line} > most)) && most=${#line}; done
  echo "$most"
}
export LC_ALL=C.UTF-8

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/cpack/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Debian's own checks: no error and no warning; every tag is shown.
{
  echo "== lintian"
  lintian "$deb" 2>&1 || true
  echo "== lintian --pedantic --display-info"
  lintian --pedantic --display-info "$deb" 2>&1 || true
} | grep -v "^running with root privileges" >"$work/lintian.txt"
cat "$work/lintian.txt"
if grep -qE "^[EW]: " "$work/lintian.txt"; then fail "lintian: errors or warnings (above)"; fi
# Of its hints, the ones this package once had: hardening and the sections
# a stripped program need not keep.
if grep -qE "^I: .*(hardening-no-|binary-has-unneeded-section)" "$work/lintian.txt"; then
  fail "lintian: the programs are not hardened or keep unneeded sections (above)"
fi

# What the package asks for: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsdl2-2.0-0 libspng0; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library"
done
# The window needs SDL_GetWindowSizeInPixels, new in SDL 2.26.0.
[[ ", $depends," == *", libsdl2-2.0-0 (>= 2.26.0),"* ]] || fail "Depends does not ask for SDL 2.26.0 or later"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == *" <"*@*.*">" ]] || fail "Maintainer is \"$maintainer\""

root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr

# Each program runs from its installed place, is stripped, is the program
# its name says (its --help names it, in its language) and ends a headless
# run with an empty menu answer. --version: name and version, the
# copyright lines of LICENSE and of the font's licence, all within the
# width of a terminal.
copyright=$(grep -m1 '^Copyright ' "$source/LICENSE")
font_copyright=$(grep -m1 '^Copyright ' "$source/formats/FONT-LICENSE.txt" | sed 's/,$//')
for program in "${programs[@]}"; do
  binary=$usr/bin/$program
  [ -x "$binary" ] || { fail "$binary missing"; continue; }
  ! readelf -S "$binary" | grep -qE '\.(symtab|comment|debug_info)\b' || fail "$program is not stripped"
  "$binary" --help >"$work/$program.help" || fail "$program --help ended with $?"
  [ "$(head -n 1 "$work/$program.help")" = "${usage_line[$program]}" ] ||
    fail "$program --help starts with: $(head -n 1 "$work/$program.help")"
  [ "$(longest <"$work/$program.help")" -le $width ] || fail "$program --help is wider than $width columns"
  "$binary" --version >"$work/$program.version" || fail "$program --version ended with $?"
  [ "$(sed -n 1p "$work/$program.version")" = "$program (SPREDIX) $(dpkg-deb -f "$deb" Version)" ] ||
    fail "$program --version starts with: $(sed -n 1p "$work/$program.version")"
  [ "$(sed -n 2p "$work/$program.version")" = "$copyright" ] || fail "$program --version lacks \"$copyright\""
  grep -qF "Terminus Font, $font_copyright, " "$work/$program.version" ||
    fail "$program --version lacks the font's \"$font_copyright\""
  grep -q "MIT" "$work/$program.version" && grep -q "OFL-1.1" "$work/$program.version" ||
    fail "$program --version does not name both licences"
  [ "$(longest <"$work/$program.version")" -le $width ] || fail "$program --version is wider than $width columns"
  status=0
  (cd "$work" && "$binary" --headless --seed 1 --keys "   <Enter>") >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$program --headless --seed 1 --keys '   <Enter>' ended with $status"
done

# An install without a package strips the programs the same way.
cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install --strip"; }
for program in "${programs[@]}"; do
  ! readelf -S "$work/prefix/bin/$program" | grep -qE '\.(symtab|comment|debug_info)\b' ||
    fail "cmake --install --strip left $program unstripped"
done

# The desktop entries: valid, the right name, comments in both languages,
# a program and an icon that the package holds.
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }
for program in "${programs[@]}"; do
  entry=$usr/share/applications/$program.desktop
  [ -f "$entry" ] || { fail "$entry missing"; continue; }
  # Clean, hints included: a second main category is only a hint.
  validation=$(desktop-file-validate "$entry" 2>&1) && [ -z "$validation" ] ||
    fail "desktop-file-validate $entry: $validation"
  [ "$(value Name "$entry")" = "${entry_name[$program]}" ] || fail "$entry: Name is $(value Name "$entry")"
  [ "$(value Exec "$entry")" = "$program" ] || fail "$entry: Exec is $(value Exec "$entry")"
  [ "$(value Categories "$entry")" = "Education;Math;" ] ||
    fail "$entry: Categories is $(value Categories "$entry")"
  [ -n "$(value Comment "$entry")" ] && [ -n "$(value 'Comment\[nl\]' "$entry")" ] ||
    fail "$entry: no Comment in English and in Dutch"
  icon=$(value Icon "$entry")
  [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: no 48x48 icon $icon"
done

# The icon: a PNG of its folder's size at each size, and a scalable one.
png_size() { od -An -j16 -N8 -tu1 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  icon=$usr/share/icons/hicolor/$size/apps/spredix.png
  [ -f "$icon" ] || { fail "$icon missing"; continue; }
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  [ "$(png_size "$icon")" = "$size" ] || fail "$icon is $(png_size "$icon"), not $size"
done
svg=$usr/share/icons/hicolor/scalable/apps/spredix.svg
grep -q '^<svg xmlns="http://www.w3.org/2000/svg"' "$svg" 2>/dev/null && grep -q '</svg>' "$svg" ||
  fail "$svg is not an SVG picture"

# The AppStream data: valid, launching the three desktop entries and
# naming the three programs, with screenshots.
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
if [ "${#metainfo[@]}" -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
  fail "expected one AppStream file in /usr/share/metainfo, got: ${metainfo[*]}"
else
  appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate ${metainfo[0]}"
  for program in "${programs[@]}"; do
    grep -qF "<launchable type=\"desktop-id\">$program.desktop</launchable>" "${metainfo[0]}" ||
      fail "${metainfo[0]} does not launch $program.desktop"
    grep -qF "<binary>$program</binary>" "${metainfo[0]}" || fail "${metainfo[0]} does not name $program"
  done
  grep -q "<screenshot " "${metainfo[0]}" || fail "${metainfo[0]} has no screenshot"
fi

# The manual pages: compressed, in section 1, rendered without a warning
# within 80 columns, with every section, dated, and holding every option
# of the installed program's --help; the Dutch program's page in Dutch too.
date=$(sed -n 's/^SPREDIX [^ ]* (\([0-9-]*\))$/\1/p' "$source/NEWS" | head -n 1)
check_page() {
  local page=$1 help=$2 language=$3 option section
  [ -f "$page" ] || { fail "$page missing"; return; }
  MANWIDTH=$width man --warnings -E UTF-8 -l "$page" 2>"$work/man.warnings" >"$work/man.txt" ||
    fail "man -l $page ended with $?"
  [ ! -s "$work/man.warnings" ] || fail "$page: $(cat "$work/man.warnings")"
  [ "$(longest <"$work/man.txt")" -le $width ] || fail "$page is wider than $width columns at MANWIDTH=$width"
  local -n sections=${language}_sections
  for section in "${sections[@]}"; do
    grep -qx "$section" "$work/man.txt" || fail "$page has no section $section"
  done
  tail -n 1 "$work/man.txt" | grep -q " $date " || fail "$page is not dated $date: $(tail -n 1 "$work/man.txt")"
  # FILES names the folders the package installs.
  grep -qxF "       /usr/share/applications/$(basename "$page" .1.gz).desktop" "$work/man.txt" &&
    grep -qxF "       /usr/share/doc/spredix/copyright" "$work/man.txt" ||
    fail "$page does not name /usr/share/applications and /usr/share/doc/spredix in its FILES"
  # Every option the program lists, as the page lists it.
  while IFS= read -r option; do
    grep -qxF "       $option" "$work/man.txt" || fail "$page lacks the option $option"
  done < <(sed -n 's/^  \(-[^ ]*\( [^ ][^ ]*\)\?\)  .*/\1/p; s/^  \(-[^ ]*\( [^ ][^ ]*\)\?\)$/\1/p' "$help")
}
# The English pages against an English help (spredix_nl's names the same
# options in Dutch), the Dutch page against the Dutch program's.
check_page "$usr/share/man/man1/spredix_nl.1.gz" "$work/spredix_en.help" english
check_page "$usr/share/man/man1/spredix_en.1.gz" "$work/spredix_en.help" english
check_page "$usr/share/man/man1/spredix_en_fast.1.gz" "$work/spredix_en_fast.help" english
check_page "$usr/share/man/nl/man1/spredix_nl.1.gz" "$work/spredix_nl.help" dutch
grep -q "Toetsen in het venster:" "$work/spredix_nl.help" || fail "spredix_nl --help is not in Dutch"
# A page installed without a package names the prefix of that install.
page=$work/prefix/share/man/man1/spredix_en.1.gz
zgrep -qF ".I $work/prefix/share/applications/spredix_en.desktop" "$page" &&
  zgrep -qF ".I $work/prefix/share/doc/spredix/copyright" "$page" ||
  fail "$page does not name the folders under $work/prefix"

# The documentation: the copyright file in the machine-readable format
# with both licences, the changelog of this version.
doc=$usr/share/doc/spredix
head -n 1 "$doc/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "$doc/copyright is not machine-readable"
for licence in Expat OFL-1.1; do
  grep -qx "License: $licence" "$doc/copyright" || fail "$doc/copyright has no $licence licence"
done
grep -qF "Copyright: ${copyright#Copyright (c) }" "$doc/copyright" || fail "$doc/copyright lacks $copyright"
[ "$(zcat "$doc/changelog.gz" | head -n 1)" = "spredix ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ] ||
  fail "$doc/changelog.gz starts with: $(zcat "$doc/changelog.gz" | head -n 1)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
