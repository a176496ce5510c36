#!/usr/bin/env bash
# Builds with ASan+UBSan (preset asan) or ThreadSanitizer (preset tsan) and runs the tests
# there. Usage: scripts/test-sanitizers.sh [asan|tsan] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-asan}
shift || true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
# The player's tests play real sound: into the running sound server, else a private null sink.
. scripts/audio-sink.sh
start_audio_sink
ctest --preset "$preset" -j "$(nproc)" "$@"
