#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C++ sources are in the style of .clang-format. The check runs with
# clang-format 14, Debian 12's, whose output the tree is in (another release
# lays some lines out otherwise); the test command installs it. Without it
# the check fails: a style left unchecked is not a pass.
#   check_format.sh SOURCE_DIR
set -u
cd "${1:?source dir}" || exit 2
tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
    "$candidate" --version | grep -qE 'version 14\.'; then
    tool=$candidate
    break
  fi
done
[ -n "$tool" ] || {
  echo "clang-format 14 is not installed (apt-get install clang-format-14, or tools/spredix.sh test)"
  exit 1
}

# The generated font is the script's output, not formatted by hand.
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null | grep -v '^formats/font_8x16\.cpp$' ||
  find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' |
  grep -v '^formats/font_8x16\.cpp$')
[ "${#files[@]}" -gt 0 ] || { echo "no sources found"; exit 2; }
problems=$("$tool" --dry-run --Werror "${files[@]}" 2>&1 | grep -E '^[^ ].*: (error|warning):')
if [ -z "$problems" ]; then
  echo "${#files[@]} files in the style of .clang-format"
  exit 0
fi
echo "$problems" | head -40
echo "not in the style of .clang-format: run $tool -i on the files above"
exit 1
