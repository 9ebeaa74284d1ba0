#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The three programs in a web page, built with Emscripten.
#
#   tools/web.sh build         build into build-web/, the page in build-web/site/,
#                              with a service worker (sw.js) that keeps it for
#                              use offline, and in build-web/site/offline/ one
#                              self-contained NAME.html per program that runs
#                              when opened from disk
#   tools/web.sh serve [PORT]  build, then serve the page on http://localhost:PORT (8080),
#                              each file gzip-compressed as a static host sends it
#                              (tools/web_serve.py)
#   tools/web.sh test          build, then run the browser tests (tests/web/) in
#                              headless Chromium against the native scripted mode,
#                              and a class on the native class server (spredix_class),
#                              several test files at a time
#
# Needs Debian's emscripten, nodejs and npm; the test also chromium, cmake and
# a C++ compiler for the native build (build/, or SPREDIX_NATIVE_BUILD).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SPREDIX_WEB_BUILD:-$root/build-web}"
site="$build/site"
# shellcheck source=tools/configure.sh
. "$root/tools/configure.sh"
programs=(spredix_nl spredix_en spredix_en_fast)
# Each program's build with wasm SIMD, which the "many runs" worker loads
# where the browser has it (cmake/Emscripten.cmake).
simd_programs=("${programs[@]/%/_simd}")
# The page's own files: its classic scripts, its modules (main.mjs and what
# it imports, the class's side among them), its style and the "many runs"
# worker.
page_files=(index.html program_module.js reader.js picture.js layout.js
            main.mjs page.mjs address.mjs settings.mjs texts.mjs keys.mjs sound.mjs second_press.mjs screen_text.mjs
            batch_panel.mjs batch_plan.mjs batch_texts.mjs style.css batch_worker.js
            class_student.mjs class_api.mjs class.css)
# The teacher's dashboard, which only the class server serves: not kept
# for use offline.
teacher_files=(teacher.html dashboard.mjs dashboard.css)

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
  need node nodejs
  need cmake cmake
  CONFIGURE_WITH=emcmake configure_preset web "$build"
  cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${programs[@]}" "${simd_programs[@]}"
  rm -rf "$site"
  mkdir -p "$site"
  local page="$root/platform/web/page" p
  cp "${page_files[@]/#/$page/}" "${teacher_files[@]/#/$page/}" "$site/"
  node "$page/notices.mjs" "$root" "$site/index.html"
  for p in "${programs[@]}" "${simd_programs[@]}"; do cp "$build/$p.js" "$build/$p.wasm" "$site/"; done
  # The worker's store is named after the files it keeps, so that each new
  # build replaces what an earlier visit stored.
  local version all=("${programs[@]}" "${simd_programs[@]}")
  version=$(cd "$site" && cat "${page_files[@]}" "${teacher_files[@]}" "$page/sw.js" "${all[@]/%/.js}" "${all[@]/%/.wasm}" |
            sha256sum | cut -c1-16)
  # The worker stores the page's files as this list names them.
  local stored f
  stored='"./"'
  for f in "${page_files[@]}"; do [[ $f == index.html ]] || stored+=", \"$f\""; done
  sed -e "s/^const VERSION = \".*\";/const VERSION = \"$version\";/" \
      -e "s|^const PAGE = \[.*\];|const PAGE = [$stored];|" "$page/sw.js" >"$site/sw.js"
  grep -q "^const VERSION = \"$version\";" "$site/sw.js" || { echo "web.sh: sw.js has no VERSION line" >&2; exit 1; }
  grep -qF "const PAGE = [$stored];" "$site/sw.js" || { echo "web.sh: sw.js has no PAGE line" >&2; exit 1; }
  node "$page/offline.mjs" "$site" "$site/offline" "${programs[@]}"
  # Pre-compressed copies, as a static host serves them (Content-Encoding).
  find "$site" -type f \( -name '*.html' -o -name '*.js' -o -name '*.mjs' -o -name '*.css' -o -name '*.wasm' \) \
    -exec gzip -9 -k -n -f {} +
  report_sizes
}

# What a first visit transfers for each program: the page, its scripts (the
# "many runs" panel's and its worker's among them), style and service
# worker, and the program's .js and .wasm, each gzip-compressed (the
# service worker keeps the program opened and fetches no other); then the
# self-contained file; and what "many runs" fetches more in a browser with
# wasm SIMD (the SIMD build); then the whole site with and without those
# files.
kib() { echo $((($1 + 1023) / 1024)); }
gzipped() { gzip -9c "$1" | wc -c; }
report_sizes() {
  local page=0 f p total
  for f in "${page_files[@]}" sw.js; do page=$((page + $(wc -c <"$site/$f.gz"))); done
  local i
  for i in "${!programs[@]}"; do
    p=${programs[i]}
    total=$((page + $(wc -c <"$site/$p.js.gz") + $(wc -c <"$site/$p.wasm.gz")))
    printf 'web.sh: %-20s %4d KiB gzip-compressed (wasm %d KiB uncompressed); offline/%s.html %d KiB (%d KiB gzip-compressed)\n' \
      "$p" "$(kib "$total")" "$(kib "$(wc -c <"$site/$p.wasm")")" "$p" \
      "$(kib "$(wc -c <"$site/offline/$p.html")")" "$(kib "$(gzipped "$site/offline/$p.html")")"
    p=${simd_programs[i]}
    printf 'web.sh: %-20s %4d KiB gzip-compressed more for "many runs" with wasm SIMD\n' \
      "$p" "$(kib $(($(wc -c <"$site/$p.js.gz") + $(wc -c <"$site/$p.wasm.gz"))))"
  done
  printf 'web.sh: site %d KiB with the compressed copies, of which offline/ %d KiB\n' \
    "$(kib "$(du -sb "$site" | cut -f1)")" "$(kib "$(du -sb "$site/offline" | cut -f1)")"
}

serve() {
  local port="${1:-8080}"
  need python3 python3
  echo "web.sh: serving on port $port (Ctrl+C stops)"
  exec python3 "$root/tools/web_serve.py" "$site" "$port"
}

# The native programs whose scripted runs the page must match, brought up
# to date with the sources.
native_build() {
  local dir="${SPREDIX_NATIVE_BUILD:-$root/build}"
  [[ -f $dir/CMakeCache.txt ]] || configure_preset test "$dir"
  cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target spredix_en spredix_nl spredix_en_fast spredix_picture_rule spredix_class >&2
  echo "$dir"
}

run_test() {
  need node nodejs
  need npm npm
  need chromium chromium
  local native
  native=$(native_build)
  (cd "$root/platform/web/page" && npm ci --no-audit --no-fund --loglevel=error)
  # The browser test files run side by side, each with its own server and
  # Chromium. One alone keeps about one core busy, less while it waits on
  # the browser and the programs: one file more than the cores this process
  # may use (nproc counts those of its affinity), and at least 3, keeps the
  # cores busy, where more at once only slow each other down. The node-only
  # files end at once; the class's, among the longest, starts next.
  local files=$(($(nproc) + 1))
  ((files >= 3)) || files=3
  SPREDIX_SITE="$site" SPREDIX_NATIVE_BUILD="$native" CHROMIUM="${CHROMIUM:-$(command -v chromium)}" \
    node --test --test-concurrency="$files" "$root"/tests/web/units/*.test.mjs "$root/tests/web/reader.test.mjs" \
      "$root/tests/web/class.test.mjs" "$root"/tests/web/page_*.test.mjs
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
