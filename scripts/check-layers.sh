#!/usr/bin/env bash
# CI: proves on the configured default build that the layers are kept by the build itself
# (scripts/check-layers.cmake): an engine file including a Qt Widgets, Qt GUI or UI header
# fails to compile. Then that the reading tools load no media, tag or GUI library.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
cmake -DBUILD_DIR="$PWD/build" -P scripts/check-layers.cmake

cmake --build build --target feeddump archivedump >/dev/null
status=0
for tool in feeddump archivedump; do
  loaded=$(ldd "build/tools/$tool" | grep -E 'lib(av|sw|tag|Qt6(Gui|Widgets|Multimedia)|X11|xcb|GL)' || true)
  if [ -n "$loaded" ]; then
    echo "$tool loads a media, tag or GUI library:"
    echo "$loaded"
    status=1
  else
    echo "$tool: $(ldd "build/tools/$tool" | wc -l) libraries, no media, tag or GUI library"
  fi
done
exit $status
