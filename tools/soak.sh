#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soak test: random headless sessions of spredix_nl, spredix_en and
# spredix_en_fast (tests/soak/soak.cpp), every key script run on all three.
#   tools/soak.sh smoke [OPTIONS...]            300 scripts, small and medium fields (a few minutes at most)
#   tools/soak.sh long [SESSIONS] [OPTIONS...]  SESSIONS scripts (default 5000), large fields with small
#                                               distances included
# OPTIONS go to spredix_soak (--seed S, --jobs J, --programs A,B, --verbose;
# --session K --seed S replays one script). Builds into build-soak/ (or
# $SPREDIX_SOAK_BUILD_DIR); with SPREDIX_SOAK_SANITIZE=1 into
# build-soak-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
# shellcheck source=tools/configure.sh
. "$ROOT/tools/configure.sh"
if [ "${SPREDIX_SOAK_SANITIZE:-0}" = 1 ]; then
  BUILD="${SPREDIX_SOAK_BUILD_DIR:-$ROOT/build-soak-sanitize}"
  PRESET=soak-sanitize
  SLOW=4  # sanitized runs take several times longer
else
  BUILD="${SPREDIX_SOAK_BUILD_DIR:-$ROOT/build-soak}"
  PRESET=soak
  SLOW=1
fi

build() {
  configure_preset "$PRESET" "$BUILD"
  cmake --build "$BUILD" --target spredix_soak spredix_nl spredix_en spredix_en_fast -j "$JOBS"
}

soak() {
  local workers=$(( JOBS > 2 ? JOBS / 2 : 1 ))
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$BUILD/tests/soak/spredix_soak" --bin-dir "$BUILD" --jobs "$workers" "$@"
}

case "${1:-}" in
  smoke)
    shift
    build
    soak --sessions 300 --time-limit $(( 20 * SLOW )) "$@"
    ;;
  long)
    shift
    sessions=5000
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then sessions="$1"; shift; fi
    build
    soak --sessions "$sessions" --heavy --time-limit $(( 60 * SLOW )) "$@"
    ;;
  *) echo "usage: tools/soak.sh smoke [OPTIONS...] | long [SESSIONS] [OPTIONS...]" >&2; exit 2 ;;
esac
