#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each layer of the program includes only the layers below it:
#   app/ above steps/ and platform/, those above services/, that above
#   formats/ and texts/; each backend in platform/ sees only platform/common/
#   besides itself; only platform/window/ includes SDL, only platform/web/
#   Emscripten.
#   check_includes.sh SOURCE_DIR
set -u
cd "${1:?source dir}" || exit 2
status=0

# allowed FOLDER PATTERN: the project includes of FOLDER must match PATTERN.
allowed() {
  local folder=$1 pattern=$2 line
  while IFS= read -r line; do
    echo "not allowed in $folder: $line"
    status=1
  done < <(grep -rnE '^#include "' "$folder" --include='*.h' --include='*.cpp' |
    grep -vE "#include \"($pattern)/")
}

allowed formats 'formats'
allowed texts 'texts'
allowed services 'services|formats|texts'
allowed steps 'steps|services|formats|texts'
allowed platform/common 'platform/common|services|formats'
for backend in headless window web; do
  allowed "platform/$backend" "platform/$backend|platform/common|services|formats|texts"
done
allowed app 'app|steps|platform|services|formats|texts'
allowed class_server 'class_server|app/batch|steps|formats'

foreign() {
  local pattern=$1 owner=$2 line
  while IFS= read -r line; do
    echo "outside $owner: $line"
    status=1
  done < <(grep -rnE "$pattern" app steps services formats texts platform \
    --include='*.h' --include='*.cpp' | grep -v "^$owner/")
}
foreign '^#include <SDL' platform/window
foreign '^#include <emscripten' platform/web
foreign '^#include <(boost|sqlite3|qrencode|nlohmann)' class_server

[ "$status" = 0 ] && echo "every layer includes only the layers below it"
exit "$status"
