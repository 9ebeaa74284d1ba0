# SPDX-License-Identifier: MIT
# Sourced by the tools in this folder.
#
# configure_preset PRESET DIR [CMAKE OPTIONS...]: configures build folder DIR
# from configure preset PRESET of CMakePresets.json, quietly. A folder that
# another generator made (the presets' base names Ninja) is configured
# afresh rather than refused; its objects are then built again.
# $CONFIGURE_WITH runs cmake (emcmake for the page).
configure_preset() {
  local preset="$1" dir="$2" root
  shift 2
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local fresh=()
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    fresh=(--fresh)
  fi
  ${CONFIGURE_WITH:-} cmake -S "$root" --preset "$preset" -B "$dir" "${fresh[@]}" "$@" >/dev/null
}
