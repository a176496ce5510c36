#!/usr/bin/env bash
# CI: proves on the configured default build that the layers are kept by the build itself
# (scripts/check-layers.cmake): an engine file including a Qt Widgets, Qt GUI or UI header
# fails to compile.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
cmake -DBUILD_DIR="$PWD/build" -P scripts/check-layers.cmake
