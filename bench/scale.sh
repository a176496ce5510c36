#!/usr/bin/env bash
# Scale benchmark: a library of 200 podcasts x 500 episodes (100,000 episodes), in this one
# run, each measurement a fresh process, medians of RUNS (default 5), paired alternately:
#   mediahost --screenshot with the library / with an empty home   (target <= 3)
#   save of the library / one write() + fdatasync() of the same bytes (target <= 2)
#   a save while running: the event loop's longest stall (target < 50 ms), and the time
#   until the new file is in place against the same write() + fdatasync()
# Usage: bench/scale.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}

cmake --build "$build" --target bench_archivesave mediahost >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/config"
"$build/bench/bench_archivesave" make "$work/library" 200 500
archive="$work/library/Podcast/podcast.dat"
echo "library: $(du -m "$archive" | cut -f1) MB archive"

. bench/common.sh
seconds() { # wall seconds of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
shell() {
  MEDIAHOST_HOME="$1" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    "$build/shell/mediahost" --screenshot "$work/shot.png"
}

: >"$work/full"; : >"$work/empty.t"; : >"$work/save"; : >"$work/write"; : >"$work/stall"; : >"$work/inplace"
for _ in $(seq "$runs"); do
  seconds shell "$work/library" >>"$work/full"
  seconds shell "$work/empty" >>"$work/empty.t"
  "$build/bench/bench_archivesave" save "$archive" >>"$work/save"
  "$build/bench/bench_archivesave" write "$archive" >>"$work/write"
  # Three saves in a row: the longest stall of any, and the time of the last.
  read -r stall1 _ stall2 _ stall3 inplace3 < <("$build/bench/bench_archivesave" stall "$archive")
  printf '%s\n' "$stall1" "$stall2" "$stall3" | sort -g | tail -1 >>"$work/stall"
  echo "$inplace3" >>"$work/inplace"
done

full=$(median <"$work/full"); empty=$(median <"$work/empty.t")
save=$(median <"$work/save"); write=$(median <"$work/write")
stall=$(median <"$work/stall"); inplace=$(median <"$work/inplace")
awk -v f="$full" -v e="$empty" -v s="$save" -v w="$write" -v st="$stall" -v ip="$inplace" 'BEGIN {
  r1 = f / e; r2 = s / w
  printf "mediahost --screenshot: library %.3f s, empty home %.3f s, ratio %.2f (target <= 3: %s)\n", f, e, r1, r1 <= 3 ? "met" : "NOT met"
  printf "save: %.1f ms, one write + fdatasync %.1f ms, ratio %.2f (target <= 2: %s)\n", s, w, r2, r2 <= 2 ? "met" : "NOT met"
  printf "save while running: longest event loop stall %.1f ms (target < 50: %s), new file in place after %.1f ms (%.2f x the write)\n", st, st < 50 ? "met" : "NOT met", ip, ip / w
}'
