#!/usr/bin/env bash
# Builds the project and runs the whole test suite (the README's test command).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default
export QT_QPA_PLATFORM=offscreen
# The player's tests play real sound: into the running sound server, else a private null sink.
. scripts/audio-sink.sh
start_audio_sink
ctest --preset default -j "$(nproc)" "$@"
