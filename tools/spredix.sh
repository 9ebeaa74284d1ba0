#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian/Ubuntu machine.
#   tools/spredix.sh run [OPTIONS...]   build spredix_en alone (in build-run/) and start it in a window
#   tools/spredix.sh test               build and run every test
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SPREDIX_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc 2>/dev/null || echo 2)"

PACKAGES=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev libgtest-dev libgmock-dev
  libbenchmark-dev)
TEST_PACKAGES=(xvfb xauth xdotool imagemagick x11-utils x11-xserver-utils jwm clang libclang-rt-dev
  emscripten chromium python3)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The package test (ctest -L package): dpkg-shlibdeps finds the package's
# dependencies, desktop-file-validate checks the desktop entries.
TEST_PACKAGES+=(dpkg-dev desktop-file-utils)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# A folder of its own with only the program it starts, so that the first
# window comes quickly and run and test never rebuild each other's files.
cmd_run() {
  local dir="${SPREDIX_RUN_BUILD_DIR:-$ROOT/build-run}"
  install_missing "${PACKAGES[@]}"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSPREDIX_TESTS=OFF -DSPREDIX_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$JOBS" --target spredix_en
  exec "$dir/spredix_en" "$@"
}

# Node.js 20 with npm runs the browser test; the machine's own is used when
# it has one, Debian's otherwise.
install_node() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && return
  install_missing nodejs npm
}

cmd_test() {
  install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  install_node
  echo "== build and test"
  configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600
  echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
  configure_and_build "$BUILD-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSPREDIX_SANITIZE=ON -DSPREDIX_BENCH=OFF
  export UBSAN_OPTIONS=print_stacktrace=1
  ASAN_OPTIONS=detect_leaks=1 \
    ctest --test-dir "$BUILD-sanitize" -j "$JOBS" --output-on-failure --timeout 900 -E '^window[.]'
  # The system's X and GL drivers keep allocations to the end of the process,
  # which LeakSanitizer would report: the window runs check everything else.
  ASAN_OPTIONS=detect_leaks=0 \
    ctest --test-dir "$BUILD-sanitize" --output-on-failure --timeout 900 -R '^window[.]'
  echo "== libFuzzer targets, a fixed number of runs each"
  SPREDIX_FUZZ_BUILD_DIR="$BUILD-fuzz" "$ROOT/tools/fuzz.sh" smoke
  echo "== the page in headless Chromium"
  SPREDIX_NATIVE_BUILD="$BUILD" "$ROOT/tools/web.sh" test
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  *) echo "usage: tools/spredix.sh run [OPTIONS...] | tools/spredix.sh test" >&2; exit 2 ;;
esac
