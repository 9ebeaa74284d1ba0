#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set-up, build and run for a fresh Debian/Ubuntu machine.
#   tools/spredix.sh run [OPTIONS...]   build spredix_en alone (in build-run/) and start it in a window
#   tools/spredix.sh class [OPTIONS...] build the class server, its programs (in build-run/) and
#                                       the page (build-web/site/), and start spredix_class
#   tools/spredix.sh test [STAGE...]    build and run every test, or only the stages named:
#     release   README's Release folder (build-run/) with the tests that start
#               its programs as a user does: the window cases under Xvfb,
#               the golden runs, the batch's tests, the whole runs against
#               the procedures and the package
#     sanitize  every other test, and the golden runs and the batch's again,
#               under AddressSanitizer and UndefinedBehaviorSanitizer; of the
#               window cases a smoke set
#     tsan      the batch's and the scales' tests under ThreadSanitizer
#     fuzz      the libFuzzer targets, a fixed number of runs each
#     web       the page in headless Chromium
#     docs      the commands that README.md and docs/ show, in order
#   Each stage's tests are a test preset of CMakePresets.json; the stages'
#   times are printed at the end.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# README's folder: the first command's and the class's.
RUN_BUILD="${SPREDIX_RUN_BUILD_DIR:-$ROOT/build-run}"
# The test stages' folders are the presets' own (CMakePresets.json), which
# is where ctest --preset looks for their tests.
RELEASE_BUILD="$ROOT/build-run"
SANITIZE_BUILD="$ROOT/build-sanitize"
TSAN_BUILD="$ROOT/build-tsan"
FUZZ_BUILD="$ROOT/build-fuzz"
JOBS="$(nproc 2>/dev/null || echo 2)"
# shellcheck source=tools/configure.sh
. "$ROOT/tools/configure.sh"

# What the programs need to build and run (the first command installs only
# these), and what the tests and benchmarks add.
PACKAGES=(cmake g++ ninja-build pkg-config libsdl2-dev libspng-dev)
TEST_PACKAGES=(zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format-14)
WINDOW_TEST_PACKAGES=(xvfb xauth xdotool imagemagick x11-apps x11-utils x11-xserver-utils jwm)
# The package test (ctest -L package): dpkg-shlibdeps finds the package's
# dependencies; lintian, desktop-file-validate, appstreamcli and man check
# the package, its desktop entries, its AppStream data and its manual pages.
PACKAGE_TEST_PACKAGES=(dpkg-dev lintian desktop-file-utils appstream man-db)
FUZZ_PACKAGES=(clang libclang-rt-dev)
# The class server (spredix_class): Boost.Beast and Asio, SQLite,
# nlohmann-json and libqrencode; python3 runs its tests' client.
CLASS_PACKAGES=(libboost-dev libsqlite3-dev nlohmann-json3-dev libqrencode-dev python3)
WEB_PACKAGES=(emscripten chromium python3)
STAGES=(release sanitize tsan fuzz web docs)
# What each stage prints as it starts its tests.
declare -A TITLES=(
  [release]="the Release programs as a user starts them"
  [sanitize]="build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
  [tsan]="the batch and the scales under ThreadSanitizer"
  [fuzz]="libFuzzer targets, a fixed number of runs each"
  [web]="the page in headless Chromium"
  [docs]="the commands of README.md and docs/"
)
# The test programs of the tsan preset's tests.
TSAN_TEST_TARGETS=(test_batch test_batch_run test_scales_report test_scales_checked test_scales_fast)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt's own output goes to a log, shown only when it fails.
install_missing() {
  local missing=() log
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    log=$(mktemp)
    if ! { as_root apt-get update -qq && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } \
        >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    rm -f "$log"
  fi
}

# The build's output with its progress on one line: on a terminal the line
# is rewritten as the build goes and erased at its end, elsewhere it is
# printed once. Whatever else the build says (errors, warnings) passes
# through. Returns the build's exit status.
build_quietly() {
  local what=$1 line tty=0 shown=0 status=0
  shift
  [ -t 1 ] && tty=1
  [ "$tty" = 1 ] || echo "Building $what"
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      if [ "$tty" = 1 ]; then
        printf '\rBuilding %s: %s%%\033[K' "$what" $(( 100 * BASH_REMATCH[1] / BASH_REMATCH[2] ))
        shown=1
      fi
      continue
    fi
    if [ "$shown" = 1 ]; then
      printf '\n'
      shown=0
    fi
    printf '%s\n' "$line"
  done < <("$@" 2>&1)
  wait $! || status=$?
  [ "$shown" = 1 ] && printf '\r\033[K'
  return "$status"
}

# configure_and_build PRESET DIR: the build folder's flags are the preset's
# (CMakePresets.json); DIR replaces its folder.
configure_and_build() {
  local preset="$1" dir="$2"
  configure_preset "$preset" "$dir"
  cmake --build "$dir" -j "$JOBS"
}

# Warnings are errors where $SPREDIX_WERROR says so; otherwise the folder
# keeps what it has (off in a new one, on after the release stage), so that
# run and the test command never rebuild each other's objects.
werror=()
[ -n "${SPREDIX_WERROR:-}" ] && werror=(-DSPREDIX_WERROR="$SPREDIX_WERROR")

# A folder of its own with only the program it starts, so that the first
# window comes quickly and run and test never rebuild each other's files.
cmd_run() {
  install_missing "${PACKAGES[@]}"
  configure_preset run "$RUN_BUILD" "${werror[@]}"
  build_quietly spredix_en cmake --build "$RUN_BUILD" -j "$JOBS" --target spredix_en || exit 1
  exec "$RUN_BUILD/spredix_en" "$@"
}

# The class server and the three programs it checks runs with, in the
# folder of run, and the page it serves; then the server, on port 8080 of
# every interface unless the options say otherwise.
cmd_class() {
  install_missing "${PACKAGES[@]}" "${CLASS_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
  install_node
  configure_preset class "$RUN_BUILD" "${werror[@]}"
  build_quietly spredix_class cmake --build "$RUN_BUILD" -j "$JOBS" \
    --target spredix_class spredix_en spredix_nl spredix_en_fast || exit 1
  "$ROOT/tools/web.sh" build
  exec "$RUN_BUILD/spredix_class" --site "$ROOT/build-web/site" "$@"
}

# Node.js 20 with npm runs the browser test; the machine's own is used when
# it has one, Debian's otherwise.
install_node() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && return
  install_missing nodejs npm
}

# run_tests PRESET JOBS [CTEST OPTIONS...]: the tests of test preset PRESET
# in its configure preset's folder, JOBS at a time.
run_tests() {
  local preset="$1" jobs="$2"
  shift 2
  (cd "$ROOT" && ctest --preset "$preset" -j "$jobs" "$@")
}

# Each stage is three steps: the packages it needs, its build and its
# tests. cmd_test installs every stage's packages first, then builds and
# tests one stage after another.

# The programs as README's commands build them, so that the docs stage finds
# them built, and the class server the page's tests and the docs stage start.
install_release() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}" \
    "${CLASS_PACKAGES[@]}"
}
build_release() { configure_and_build release "$RELEASE_BUILD"; }
check_release() {
  # The window cases wait for their X servers and for tunes played in real
  # time more than they compute: twice as many tests as cores keep the
  # cores busy (on 2 cores the tests take half the time of one per core).
  run_tests release $(( JOBS * 2 )) --timeout 600
}

# clang builds it (CMakePresets.json).
install_sanitize() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${CLASS_PACKAGES[@]}" \
    "${FUZZ_PACKAGES[@]}"
}
build_sanitize() { configure_and_build sanitize "$SANITIZE_BUILD"; }
# The window cases are a smoke set here (CMakePresets.json,
# sanitize-window): the program's own code runs the same in the headless
# tests, which all run sanitized. One test more than the cores: the class
# server's slow client waits more than it computes.
check_sanitize() {
  run_tests sanitize $(( JOBS + 1 )) --timeout 900
  run_tests sanitize-window "$JOBS" --timeout 900
}

# The class server's libraries too: the build configures it.
install_tsan() { install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CLASS_PACKAGES[@]}"; }
# Only what the tsan preset's tests need is built: the batch's and the
# scales' tests and the programs they start.
build_tsan() {
  configure_preset tsan "$TSAN_BUILD"
  cmake --build "$TSAN_BUILD" -j "$JOBS" --target "${TSAN_TEST_TARGETS[@]}"
}
check_tsan() {
  run_tests tsan "$JOBS" --timeout 900
}

# nlohmann-json for the class server's request checks, a target of its own.
install_fuzz() { install_missing "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${CLASS_PACKAGES[@]}"; }
build_fuzz() { SPREDIX_FUZZ_BUILD_DIR="$FUZZ_BUILD" "$ROOT/tools/fuzz.sh" build; }
check_fuzz() {
  SPREDIX_FUZZ_BUILD_DIR="$FUZZ_BUILD" "$ROOT/tools/fuzz.sh" smoke
}

install_web() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
  install_node
}
build_web() { "$ROOT/tools/web.sh" build; }
# The page's runs are compared with the Release programs users start.
check_web() {
  configure_preset release "$RELEASE_BUILD"
  SPREDIX_NATIVE_BUILD="$RELEASE_BUILD" "$ROOT/tools/web.sh" test
}

# Last, so that the page and the programs the others built are there.
# README's own commands build what they need, as they would for a reader:
# after the release stage, with the same warnings as errors, nothing is left
# to build but what its folder lacks.
install_docs() { install_missing "${PACKAGES[@]}" "${WEB_PACKAGES[@]}"; }
build_docs() { :; }
check_docs() {
  SPREDIX_WERROR=ON python3 "$ROOT/tests/docs/run_doc_commands.py"
}

# Every stage in order, or the ones named (checked before any runs).
cmd_test() {
  local stages=("$@") stage
  [ "${#stages[@]}" -gt 0 ] || stages=("${STAGES[@]}")
  for stage in "${stages[@]}"; do
    if [[ " ${STAGES[*]} " != *" $stage "* ]]; then
      echo "tools/spredix.sh test: no stage \"$stage\" (stages: ${STAGES[*]})" >&2
      exit 2
    fi
  done
  for stage in "${stages[@]}"; do "install_$stage"; done
  # The times so far are printed also when a stage fails.
  stage_times=()
  test_start=$SECONDS
  trap print_stage_times EXIT
  local start built
  for stage in "${stages[@]}"; do
    echo "== ${TITLES[$stage]}"
    start=$SECONDS
    "build_$stage"
    built=$(( SECONDS - start ))
    start=$SECONDS
    "check_$stage"
    stage_times+=("$(printf '%-9s build %4d s, tests %4d s' "$stage" "$built" $(( SECONDS - start )))")
  done
}

print_stage_times() {
  echo "== the stages' times"
  [ "${#stage_times[@]}" -eq 0 ] || printf '%s\n' "${stage_times[@]}"
  printf 'in all    %d s\n' $(( SECONDS - test_start ))
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  class) shift; cmd_class "$@" ;;
  test) shift; cmd_test "$@" ;;
  *) echo "usage: tools/spredix.sh run [OPTIONS...] | tools/spredix.sh class [OPTIONS...] | tools/spredix.sh test [$(IFS="|"; echo "${STAGES[*]}")]..." >&2; exit 2 ;;
esac
