#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set-up, build and run for a fresh Debian/Ubuntu machine.
#   tools/spredix.sh run [OPTIONS...]   build spredix_en alone (in build-run/) and start it in a window
#   tools/spredix.sh class [OPTIONS...] build the class server, its programs (in build-run/) and
#                                       the page (build-web/site/), and start spredix_class
#   tools/spredix.sh test [STAGE...]    build and run every test, or only the stages named:
#     unit      the build and its tests (ctest, the window cases under Xvfb included)
#     sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer,
#               of the window cases a smoke set
#     tsan      the batch's and the scales' tests under ThreadSanitizer
#     fuzz      the libFuzzer targets, a fixed number of runs each
#     web       the page in headless Chromium
#     docs      the commands that README.md and docs/ show, in order
#   Each stage's tests are a test preset of CMakePresets.json; the stages'
#   times are printed at the end.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SPREDIX_BUILD_DIR:-$ROOT/build}"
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
STAGES=(unit sanitize tsan fuzz web docs)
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

# A folder of its own with only the program it starts, so that the first
# window comes quickly and run and test never rebuild each other's files.
cmd_run() {
  local dir="${SPREDIX_RUN_BUILD_DIR:-$ROOT/build-run}"
  install_missing "${PACKAGES[@]}"
  configure_preset run "$dir" -DSPREDIX_WERROR="${SPREDIX_WERROR:-OFF}"
  build_quietly spredix_en cmake --build "$dir" -j "$JOBS" --target spredix_en || exit 1
  exec "$dir/spredix_en" "$@"
}

# The class server and the three programs it checks runs with, in the
# folder of run, and the page it serves; then the server, on port 8080 of
# every interface unless the options say otherwise.
cmd_class() {
  local dir="${SPREDIX_RUN_BUILD_DIR:-$ROOT/build-run}"
  install_missing "${PACKAGES[@]}" "${CLASS_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
  install_node
  configure_preset class "$dir" -DSPREDIX_WERROR="${SPREDIX_WERROR:-OFF}"
  build_quietly spredix_class cmake --build "$dir" -j "$JOBS" \
    --target spredix_class spredix_en spredix_nl spredix_en_fast || exit 1
  "$ROOT/tools/web.sh" build
  exec "$dir/spredix_class" --site "$ROOT/build-web/site" "$@"
}

# Node.js 20 with npm runs the browser test; the machine's own is used when
# it has one, Debian's otherwise.
install_node() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && return
  install_missing nodejs npm
}

# run_tests PRESET DIR JOBS [CTEST OPTIONS...]: the tests of test preset
# PRESET in build folder DIR, JOBS at a time.
run_tests() {
  local preset="$1" dir="$2" jobs="$3"
  shift 3
  (cd "$ROOT" && ctest --preset "$preset" --test-dir "$dir" -j "$jobs" "$@")
}

# Each stage is three steps: the packages it needs, its build and its
# tests. cmd_test installs every stage's packages first, then builds the
# stages one after another in the background while the tests of the ones
# before run.

install_unit() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}" \
    "${CLASS_PACKAGES[@]}"
}
build_unit() { configure_and_build test "$BUILD"; }
check_unit() {
  echo "== build and test"
  # The window cases wait for their X servers and for tunes played in real
  # time more than they compute: twice as many tests as cores keep the
  # cores busy (on 2 cores the tests take half the time of one per core).
  run_tests test "$BUILD" $(( JOBS * 2 )) --timeout 600
}

install_sanitize() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${CLASS_PACKAGES[@]}"
}
build_sanitize() { configure_and_build sanitize "$BUILD-sanitize"; }
# The window cases are a smoke set here (CMakePresets.json,
# sanitize-window): the program's own code runs the same in the headless
# tests, which all run sanitized.
check_sanitize() {
  echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
  run_tests sanitize "$BUILD-sanitize" "$JOBS" --timeout 900
  run_tests sanitize-window "$BUILD-sanitize" "$JOBS" --timeout 900
}

# The class server's libraries too: the build configures it.
install_tsan() { install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CLASS_PACKAGES[@]}"; }
# Only what the tsan preset's tests need is built: the batch's and the
# scales' tests and the programs they start.
build_tsan() {
  configure_preset tsan "$BUILD-tsan"
  cmake --build "$BUILD-tsan" -j "$JOBS" --target "${TSAN_TEST_TARGETS[@]}"
}
check_tsan() {
  echo "== the batch and the scales under ThreadSanitizer"
  run_tests tsan "$BUILD-tsan" "$JOBS" --timeout 900
}

# nlohmann-json for the class server's request checks, a target of its own.
install_fuzz() { install_missing "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${CLASS_PACKAGES[@]}"; }
build_fuzz() { SPREDIX_FUZZ_BUILD_DIR="$BUILD-fuzz" "$ROOT/tools/fuzz.sh" build; }
check_fuzz() {
  echo "== libFuzzer targets, a fixed number of runs each"
  SPREDIX_FUZZ_BUILD_DIR="$BUILD-fuzz" "$ROOT/tools/fuzz.sh" smoke
}

install_web() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
  install_node
}
build_web() { "$ROOT/tools/web.sh" build; }
check_web() {
  echo "== the page in headless Chromium"
  SPREDIX_NATIVE_BUILD="$BUILD" "$ROOT/tools/web.sh" test
}

# Last, so that the page and the programs the others built are there. Its
# build is what README's first command builds, so that the commands run
# after it as they would for a reader; the Release builds of README's
# commands are built with warnings as errors here: they see what only -O3
# warns of.
install_docs() { install_missing "${PACKAGES[@]}" "${WEB_PACKAGES[@]}"; }
build_docs() {
  configure_preset run "$ROOT/build-run" -DSPREDIX_WERROR=ON
  cmake --build "$ROOT/build-run" -j "$JOBS" --target spredix_en
}
check_docs() {
  echo "== the commands of README.md and docs/"
  SPREDIX_WERROR=ON python3 "$ROOT/tests/docs/run_doc_commands.py"
}

# build_in_turn LOGS STAGE...: each stage's build in turn, its output in
# LOGS/STAGE.log and then its exit status and seconds in LOGS/STAGE.built;
# stops at the first that fails. The builds run at idle priority, on what
# the tests leave of the cores.
build_in_turn() {
  local logs="$1" stage start status
  shift
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
  for stage in "$@"; do
    start=$SECONDS
    status=0
    # In the background and waited for, so that the build's own commands
    # stop it at their first failure (set -e holds there).
    "build_$stage" >"$logs/$stage.log" 2>&1 &
    wait $! || status=$?
    echo "$status $((SECONDS - start))" >"$logs/$stage.part"
    mv "$logs/$stage.part" "$logs/$stage.built"
    [ "$status" = 0 ] || return 0
  done
}

# await_build LOGS STAGE BUILDER: waits until the stage is built; prints its
# build's output if the build failed (and fails) or the builder ended
# without building it.
await_build() {
  local logs="$1" stage="$2" builder="$3" status seconds
  until [ -e "$logs/$stage.built" ]; do
    if ! kill -0 "$builder" 2>/dev/null && [ ! -e "$logs/$stage.built" ]; then
      echo "tools/spredix.sh test: the build of $stage did not end" >&2
      cat "$logs/$stage.log" >&2 2>/dev/null || true
      return 1
    fi
    sleep 0.2
  done
  read -r status seconds <"$logs/$stage.built"
  if [ "$status" != 0 ]; then
    cat "$logs/$stage.log" >&2
    echo "tools/spredix.sh test: the build of $stage failed ($status)" >&2
    return 1
  fi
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
  local logs builder
  logs=$(mktemp -d)
  # A process group of its own, so that a failing test stops the builds.
  set -m
  build_in_turn "$logs" "${stages[@]}" &
  builder=$!
  set +m
  trap 'kill -- -'"$builder"' 2>/dev/null || true; rm -rf "'"$logs"'"' EXIT
  local times=() all=$SECONDS start waited status built
  for stage in "${stages[@]}"; do
    start=$SECONDS
    await_build "$logs" "$stage" "$builder"
    waited=$(( SECONDS - start ))
    read -r status built <"$logs/$stage.built"
    start=$SECONDS
    "check_$stage"
    times+=("$(printf '%-9s build %4d s (%4d s waited for), tests %4d s' "$stage" "$built" "$waited" $(( SECONDS - start )))")
  done
  echo "== the stages' times (each build beside the tests of the stages before)"
  printf '%s\n' "${times[@]}"
  printf 'in all    %d s\n' $(( SECONDS - all ))
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  class) shift; cmd_class "$@" ;;
  test) shift; cmd_test "$@" ;;
  *) echo "usage: tools/spredix.sh run [OPTIONS...] | tools/spredix.sh class [OPTIONS...] | tools/spredix.sh test [$(IFS="|"; echo "${STAGES[*]}")]..." >&2; exit 2 ;;
esac
