#!/usr/bin/env bash
# Loss window after SIGKILL: how long after a change mediahost has it in podcast.dat, so
# that a kill -9 loses no more than that. RUNS (default 5) fresh processes, each:
#   mediahost --demo on an empty home subscribes to the sample podcast and downloads its
#   first episode; the change is the episode's file renamed into place at the end of the
#   download (its modification time), and the loss window is the time from there until
#   podcast.dat names that episode as downloaded. Then kill -9, and a new run on the same
#   home must show the episode downloaded.
# Usage: bench/losswindow.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
cmake --build "$build" --target mediahost archivedump >&2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

now() { date +%s.%N; }
downloaded() { # the local path of the first downloaded episode in the archive, or nothing
  [ -s "$1" ] || return 0
  "$build/tools/archivedump" "$1" 2>/dev/null | python3 -c '
import json, sys
try:
    data = json.load(sys.stdin)
except ValueError:
    sys.exit(0)
for p in data.get("podcasts", []):
    for e in p.get("episodes", []):
        if e.get("status") == 3 and e.get("localPath"):
            print(e["localPath"]); sys.exit(0)'
}

: >"$work/windows"
for run in $(seq "$runs"); do
  home="$work/home$run"
  mkdir -p "$home" "$work/config$run"
  MEDIAHOST_HOME="$home" XDG_CONFIG_HOME="$work/config$run" QT_QPA_PLATFORM=offscreen \
    "$build/shell/mediahost" --demo >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  archive="$home/Podcast/podcast.dat"
  file=""
  deadline=$(( $(date +%s) + 60 ))
  while [ -z "$file" ] && [ "$(date +%s)" -lt "$deadline" ]; do
    file=$(downloaded "$archive")
    [ -n "$file" ] || sleep 0.05
  done
  seen=$(now)
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  if [ -z "$file" ]; then echo "run $run: no download within 60 s" >&2; exit 1; fi
  written=$(stat -c %.9Y "$archive")
  changed=$(stat -c %.9Y "$file")
  awk -v w="$written" -v c="$changed" 'BEGIN { printf "%.3f\n", w - c }' >>"$work/windows"
  # The killed run's state is what the next one starts with.
  MEDIAHOST_HOME="$home" XDG_CONFIG_HOME="$work/config$run" QT_QPA_PLATFORM=offscreen \
    "$build/shell/mediahost" --screenshot "$work/shot.png" >/dev/null 2>&1
  [ -n "$(downloaded "$archive")" ] || { echo "run $run: the download was lost after kill -9" >&2; exit 1; }
done
. bench/common.sh
echo "loss window after a change (s), runs: $(tr '\n' ' ' <"$work/windows")"
awk -v m="$(median <"$work/windows")" 'BEGIN { printf "median %.3f s, target <= 5 s: %s\n", m, m <= 5 ? "met" : "NOT met" }'
