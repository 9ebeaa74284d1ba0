#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package_test.sh BUILD_DIR WORK_DIR
# Builds the Debian package from BUILD_DIR, unpacks it into WORK_DIR/root
# (dpkg -x, nothing is installed on the machine) and checks what a user
# gets: the three programs run from /usr/bin, their desktop entries, the
# icon and the manual pages. Exit 77 (skipped) without cpack or dpkg-deb.
set -euo pipefail

build=$1
work=$2
programs=(spredix_nl spredix_en spredix_en_fast)
declare -A entry_name=(
  [spredix_nl]="SPREDIX - Nederlands"
  [spredix_en]="SPREDIX - English"
  [spredix_en_fast]="SPREDIX - English, fast build"
)

for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/cpack/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# What the package asks for: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsdl2-2.0-0 libspng0; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library"
done

root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr

# Each program runs from its installed place, is the program its name says
# (its --help names it) and ends a headless run with an empty menu answer.
for program in "${programs[@]}"; do
  binary=$usr/bin/$program
  [ -x "$binary" ] || { fail "$binary missing"; continue; }
  "$binary" --help >"$work/$program.help" || fail "$program --help ended with $?"
  head -n 1 "$work/$program.help" | grep -qx "Usage: $program \[options\]" ||
    fail "$program --help does not name $program: $(head -n 1 "$work/$program.help")"
  status=0
  (cd "$work" && "$binary" --headless --seed 1 --keys "   <Enter>") >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$program --headless --seed 1 --keys '   <Enter>' ended with $status"
done

# The desktop entries: valid, the right name, a program and an icon that
# the package holds.
validate=$(command -v desktop-file-validate || true)
[ -n "$validate" ] || echo "note: desktop-file-validate not installed (desktop-file-utils), entries checked by hand only"
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }
for program in "${programs[@]}"; do
  entry=$usr/share/applications/$program.desktop
  [ -f "$entry" ] || { fail "$entry missing"; continue; }
  if [ -n "$validate" ]; then
    "$validate" "$entry" || fail "desktop-file-validate $entry"
  fi
  [ "$(value Name "$entry")" = "${entry_name[$program]}" ] || fail "$entry: Name is $(value Name "$entry")"
  [ "$(value Exec "$entry")" = "$program" ] || fail "$entry: Exec is $(value Exec "$entry")"
  [[ ";$(value Categories "$entry")" == *";Education;"* ]] || fail "$entry: not in Education"
  icon=$(value Icon "$entry")
  [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: no 48x48 icon $icon"
done

# The icon: a PNG of its folder's size at each size.
png_size() { od -An -j16 -N8 -tu1 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  icon=$usr/share/icons/hicolor/$size/apps/spredix.png
  [ -f "$icon" ] || { fail "$icon missing"; continue; }
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  [ "$(png_size "$icon")" = "$size" ] || fail "$icon is $(png_size "$icon"), not $size"
done

# The manual pages: troff without warnings, holding every line of the
# installed program's --help.
for program in "${programs[@]}"; do
  page=$usr/share/man/man6/$program.6
  [ -f "$page" ] || { fail "$page missing"; continue; }
  command -v groff >/dev/null || continue
  groff -man -Tascii -ww -z "$page" 2>"$work/$program.groff" || true
  [ ! -s "$work/$program.groff" ] || fail "$page: groff warns: $(cat "$work/$program.groff")"
  groff -man -Tascii -P-cbou "$page" 2>/dev/null >"$work/$program.man.txt"
  while IFS= read -r line; do
    [ -z "$line" ] || grep -qF -- "$line" "$work/$program.man.txt" || fail "$page lacks the --help line: $line"
  done <"$work/$program.help"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
