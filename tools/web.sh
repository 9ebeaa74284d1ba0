#!/usr/bin/env bash
# The three programs in a web page, built with Emscripten.
#
#   tools/web.sh build         build into build-web/, the page in build-web/site/
#   tools/web.sh serve [PORT]  build, then serve the page on http://localhost:PORT (8080)
#   tools/web.sh test          build, then run the browser test (tests/web/) in
#                              headless Chromium against the native scripted mode
#
# Needs Debian's emscripten, nodejs and npm; the test also chromium, cmake and
# a C++ compiler for the native build (build/, or SPREDIX_NATIVE_BUILD).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SPREDIX_WEB_BUILD:-$root/build-web}"
site="$build/site"
programs=(spredix_nl spredix_en spredix_en_fast)

# Debian's emscripten runs its JavaScript tools with node and finds their
# modules (acorn) among Debian's node modules.
for dir in /usr/share/nodejs /usr/lib/nodejs; do
  if [[ -d $dir && ":${NODE_PATH:-}:" != *":$dir:"* ]]; then
    NODE_PATH="$dir${NODE_PATH:+:$NODE_PATH}"
  fi
done
export NODE_PATH

need() {
  command -v "$1" >/dev/null 2>&1 || { echo "web.sh: $1 not found (Debian package: $2)" >&2; exit 1; }
}

build_site() {
  need emcmake emscripten
  need cmake cmake
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target "${programs[@]}"
  rm -rf "$site"
  mkdir -p "$site"
  cp "$root/platform/web/page/index.html" "$root/platform/web/page/page.js" "$root/platform/web/page/style.css" "$site/"
  local p
  for p in "${programs[@]}"; do cp "$build/$p.js" "$build/$p.wasm" "$site/"; done
  report_sizes
}

# What a visit transfers for each program: the page, its script and style,
# and the program's .js and .wasm, each gzip-compressed.
report_sizes() {
  local page=0 f p total
  for f in index.html page.js style.css; do page=$((page + $(gzip -9c "$site/$f" | wc -c))); done
  for p in "${programs[@]}"; do
    total=$((page + $(gzip -9c "$site/$p.js" | wc -c) + $(gzip -9c "$site/$p.wasm" | wc -c)))
    printf 'web.sh: %-16s %4d KiB gzip-compressed (wasm %d KiB uncompressed)\n' "$p" \
      $(((total + 1023) / 1024)) $((($(wc -c <"$site/$p.wasm") + 1023) / 1024))
  done
}

serve() {
  local port="${1:-8080}"
  need python3 python3
  echo "web.sh: serving http://localhost:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
}

# The native programs whose scripted runs the page must match, brought up
# to date with the sources.
native_build() {
  local dir="${SPREDIX_NATIVE_BUILD:-$root/build}"
  [[ -f $dir/CMakeCache.txt ]] || cmake -S "$root" -B "$dir" >&2
  cmake --build "$dir" --parallel "$(nproc)" --target spredix_en spredix_nl >&2
  echo "$dir"
}

run_test() {
  need node nodejs
  need npm npm
  need chromium chromium
  local native
  native=$(native_build)
  (cd "$root/platform/web/page" && npm ci --no-audit --no-fund --loglevel=error)
  SPREDIX_SITE="$site" SPREDIX_NATIVE_BUILD="$native" CHROMIUM="${CHROMIUM:-$(command -v chromium)}" \
    node --test "$root/tests/web/page.test.mjs"
}

case "${1:-}" in
  build) build_site ;;
  serve) build_site && serve "${2:-8080}" ;;
  test) build_site && run_test ;;
  *)
    echo "usage: tools/web.sh build | serve [PORT] | test" >&2
    exit 2
    ;;
esac
