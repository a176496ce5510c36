#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, ASan, UBSan) and runs each for
# SECONDS (default 60) on its corpus in build-fuzz/corpus, seeded from the test fixtures.
# Prints the executions of each target; exits non-zero when any target crashed, leaked,
# hung or ran out of memory. The input that did it is kept in build-fuzz/crashes/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bash fuzz/seeds.sh build-fuzz/corpus
mkdir -p build-fuzz/crashes build-fuzz/logs

status=0
for name in feed archive text notes opml names sync directory image chapters transcript; do
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  log="build-fuzz/logs/fuzz_$name.log"
  echo "fuzz_$name: ${seconds}s"
  # LeakSanitizer's check at the end of the picture target's run (Qt's image plugins
  # loaded) now and then crashes in its own tracer after every input has passed; the
  # decode's leaks are checked by the asan suite's artwork tests instead.
  options=${ASAN_OPTIONS:-}
  [ "$name" = image ] && options="${options:+$options:}detect_leaks=0"
  # -timeout: an input that takes this long is a hang; -rss_limit_mb: what a feed may cost.
  if ASAN_OPTIONS="$options" build-fuzz/fuzz/"fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/fuzz_$name-" "${dict[@]}" \
       "build-fuzz/corpus/$name" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    # The report of the sanitizer or of libFuzzer, down to where the input was kept.
    awk '/^==[0-9]+==|^ERROR: libFuzzer|deadly signal|^SUMMARY/ { shown = 1 } shown' "$log" | tail -100 >&2 || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  echo "fuzz_$name: $result, ${runs:-?} executions (${speed:-?}/s), log $log"
done
exit "$status"
