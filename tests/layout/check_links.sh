#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The link graph keeps the layers: each of the project's libraries links
# only libraries of its own layer or the layers below it (the same rule as
# check_includes.sh), only the window backend links SDL, only the PNG writer
# libspng, and the batch runs an experiment, never the program's steps.
# Every source file is in its folder's list.
#   check_links.sh SOURCE_DIR WORK_DIR [CMAKE_OPTIONS...]
set -u
src=${1:?source dir}
work=${2:?work dir}
shift 2
rm -rf "$work"
cmake -S "$src" -B "$work" -G Ninja -DSPREDIX_TESTS=OFF -DSPREDIX_BENCH=OFF "$@" --graphviz="$work/links.dot" >"$work.log" 2>&1 ||
  { cat "$work.log"; echo "cmake failed"; exit 2; }

# The layer of a target, from its name (cmake/Layers.cmake).
layer() {
  case $1 in
    spredix_formats*) echo formats ;;
    spredix_text*) echo texts ;;
    spredix_services_* | spredix_variant_*) echo services ;;
    spredix_platform_common) echo platform/common ;;
    spredix_platform_*) echo "platform/${1#spredix_platform_}" ;;
    spredix_steps_* | spredix_experiment_*) echo steps ;;
    spredix_app_* | spredix_batch* | spredix_options | spredix_png | spredix_nl | spredix_en | spredix_en_fast | spredix_en_window_stats) echo app ;;
    spredix_class* | spredix_*_check) echo class_server ;;
    spredix_*) echo tools ;;
    *) echo "external:$1" ;;
  esac
}

# What each layer may link (besides itself).
below() {
  case $1 in
    formats | texts) echo "" ;;
    services) echo "formats texts" ;;
    platform/files) echo "" ;;
    platform/common) echo "services formats" ;;
    platform/*) echo "platform/common platform/files services formats texts" ;;
    steps) echo "services formats texts" ;;
    app) echo "steps platform/common platform/files platform/headless platform/window platform/web services formats texts" ;;
    tools) echo "app steps platform/common platform/files services formats texts" ;;
    # The server starts the programs and links none of them; its checkers
    # of runs link the batch.
    class_server) echo "app steps platform/common platform/files services formats texts" ;;
  esac
}

# External libraries and the one target that may link each.
owner() {
  case $1 in
    SDL2::*|dl) echo spredix_platform_window ;;
    PkgConfig::SPNG) echo spredix_png ;;
    Threads::*) echo "spredix_batch spredix_class_core" ;;
    Boost::* | PkgConfig::SQLITE3 | PkgConfig::QRENCODE) echo spredix_class_core ;;
    nlohmann_json::*) echo spredix_class_checks ;;
    *) echo "" ;;
  esac
}

status=0
edges=0
while read -r from to; do
  edges=$((edges + 1))
  from_layer=$(layer "$from")
  [[ $from_layer == external:* ]] && continue
  to_layer=$(layer "$to")
  if [[ $to_layer == external:* ]]; then
    if [[ " $(owner "$to") " != *" $from "* ]]; then
      echo "$from links $to, which only $(owner "$to") may link"
      status=1
    fi
    continue
  fi
  if [[ $from_layer != "$to_layer" && " $(below "$from_layer") " != *" $to_layer "* ]]; then
    echo "$from ($from_layer) links $to ($to_layer), a layer that is not below it"
    status=1
  fi
  if [[ $from == spredix_batch* && $to == spredix_steps_* ]]; then
    echo "$from links $to: the batch runs an experiment, not the program's steps"
    status=1
  fi
done < <(sed -n 's|.*// \([^ ]*\) -> \([^ ]*\)$|\1 \2|p' "$work/links.dot")

# Explicit source lists: no globs, and every source file in the list of
# its own folder's CMakeLists.txt.
while IFS= read -r line; do
  echo "a glob: $line"
  status=1
done < <(cd "$src" && grep -rn --include=CMakeLists.txt --include='*.cmake' --exclude-dir='build*' \
  --exclude-dir=node_modules -E 'file\((GLOB|GLOB_RECURSE)' .)
while IFS= read -r file; do
  list="$src/$(dirname "$file")/CMakeLists.txt"
  if ! grep -qw "$(basename "$file")" "$list" 2>/dev/null; then
    echo "not in $(dirname "$file")/CMakeLists.txt: $file"
    status=1
  fi
done < <(cd "$src" && find formats texts services platform steps app class_server tests bench -name '*.cpp' | sort)

[ "$edges" -gt 0 ] || { echo "no links read from $work/links.dot"; exit 2; }
[ "$status" = 0 ] && echo "$edges links, each to its own layer or one below it"
exit "$status"
