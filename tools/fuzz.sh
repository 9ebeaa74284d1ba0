#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The libFuzzer targets of tests/fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), one per seed corpus tests/fuzz/corpus/TARGET/.
#   tools/fuzz.sh smoke [TARGET...]          a fixed number of runs per target (the test command)
#   tools/fuzz.sh run [SECONDS] [TARGET...]  SECONDS per target (default 300), growing a kept corpus
#   tools/fuzz.sh build                      only build them
# Builds into build-fuzz/ (or $SPREDIX_FUZZ_BUILD_DIR); needs clang and
# libclang-rt-dev (libFuzzer). The targets run side by side. A failing input
# is saved as build-fuzz/artifacts/TARGET-crash-...; replay it with
#   build-fuzz/TARGET build-fuzz/artifacts/TARGET-crash-...
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SPREDIX_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="$(nproc 2>/dev/null || echo 2)"
SEEDS="$ROOT/tests/fuzz/corpus"
# shellcheck source=tools/configure.sh
. "$ROOT/tools/configure.sh"
# Runs per target in smoke mode; whole sessions are slower than the pure
# services, so they get fewer.
SMOKE_RUNS="${SPREDIX_FUZZ_RUNS:-100000}"
SMOKE_SESSION_RUNS="${SPREDIX_FUZZ_SESSION_RUNS:-2000}"

build() {
  configure_preset fuzz "$BUILD"
  cmake --build "$BUILD" --target spredix_fuzz -j "$JOBS"
}

all_targets() {
  local d
  for d in "$SEEDS"/*/; do basename "$d"; done
}

# fuzz TARGET MODE: runs one target, its output in $BUILD/logs/TARGET.log.
fuzz() {
  local target="$1" mode="$2" seconds="${3:-}"
  local args=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1
    "-artifact_prefix=$BUILD/artifacts/$target-")
  local dict="$ROOT/tests/fuzz/$target.dict"
  [ -f "$dict" ] && args+=("-dict=$dict")
  case "$target" in
    fuzz_session*) args+=(-max_len=300 -len_control=0) ;;  # sessions need some length
    fuzz_sums) args+=(-max_len=4096) ;;  # two blocks of sums across scales
    *) args+=(-max_len=1024) ;;
  esac
  local corpus
  if [ "$mode" = smoke ]; then
    local runs="$SMOKE_RUNS"
    case "$target" in fuzz_session*) runs="$SMOKE_SESSION_RUNS" ;; esac
    corpus="$(mktemp -d)"  # new inputs go here, not into the seeds
    args+=(-seed=1 "-runs=$runs")
  else
    corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus"
    args+=("-max_total_time=$seconds")
  fi
  local status=0
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    "$BUILD/$target" "${args[@]}" "$corpus" "$SEEDS/$target" >"$BUILD/logs/$target.log" 2>&1 || status=$?
  [ "$mode" = smoke ] && rm -rf "$corpus"
  return "$status"
}

run_targets() {
  local mode="$1" seconds="$2"; shift 2
  local targets=("$@")
  [ "${#targets[@]}" -gt 0 ] || mapfile -t targets < <(all_targets)
  build
  mkdir -p "$BUILD/logs" "$BUILD/artifacts"
  local pids=() t
  for t in "${targets[@]}"; do
    if [ ! -x "$BUILD/$t" ]; then
      echo "tools/fuzz.sh: no target $t" >&2
      exit 2
    fi
    fuzz "$t" "$mode" "$seconds" &
    pids+=("$!")
  done
  local failed=0 i
  for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    if wait "${pids[$i]}"; then
      echo "$t: ok, $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$BUILD/logs/$t.log" | tail -1)"
    else
      failed=1
      echo "$t: FAILED (log: $BUILD/logs/$t.log)"
      grep -E 'check failed|ERROR:|runtime error:|Test unit written' "$BUILD/logs/$t.log" | head -5 | sed 's/^/  /'
    fi
  done
  return "$failed"
}

case "${1:-}" in
  build) build ;;
  smoke) shift; run_targets smoke "" "$@" ;;
  run)
    shift
    seconds=300
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
    run_targets run "$seconds" "$@"
    ;;
  *) echo "usage: tools/fuzz.sh smoke [TARGET...] | run [SECONDS] [TARGET...] | build" >&2; exit 2 ;;
esac
