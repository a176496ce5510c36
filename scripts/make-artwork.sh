#!/usr/bin/env bash
# Rebuilds the generator and regenerates the committed artwork: the system's bitmaps and
# cursor (src/resources) and the host's copy cursor (shell/resources).
#   scripts/make-artwork.sh                  regenerate the PNGs
#   scripts/make-artwork.sh --sheet out.png  also render a contact sheet of all of them
# BUILD_DIR chooses the build directory (default: build-artwork).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-artwork}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target makeartwork >/dev/null

export QT_QPA_PLATFORM=offscreen
"$build/src/resources/generator/makeartwork" "$root/src/resources" "$root/shell/resources"

if [ "${1:-}" = "--sheet" ]; then
  "$build/src/resources/generator/makeartwork" --sheet "${2:?contact sheet path}" \
    "$root/src/resources" "$root/shell/resources"
fi
