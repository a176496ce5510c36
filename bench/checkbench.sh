#!/usr/bin/env bash
# A check of 5,000 subscriptions on a loopback server that accepts and never answers, under
# `ulimit -n 1024` (bench_check): how long the check took against the feed time limit, the
# peak descriptors and threads of the process, and how long stopping a running check takes
# (as at exit).
#   check time / feed time limit   (target <= 1.2)
#   peak descriptors               (target < 1024: the check does not run out)
#   stop of a running check        (target <= 1 s)
# Usage: bench/checkbench.sh [BUILD_DIR] [PODCASTS] [TIMEOUT]   (default: build, 5000, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
podcasts=${2:-5000}
timeout=${3:-10}
cmake --build "$build" --target bench_check >&2

ulimit -n 1024
run=$("$build/bench/bench_check" "$podcasts" "$timeout")
echo "$run"
stop=$("$build/bench/bench_check" "$podcasts" 120 3000)
echo "$stop"
ratio=$(echo "$run" | sed -n 's/.*(\([0-9.]*\) x the time limit).*/\1/p')
fds=$(echo "$run" | sed -n 's/.*descriptors: [0-9]* at start, \([0-9]*\) at the peak.*/\1/p')
stopms=$(echo "$stop" | sed -n 's/.*the stop took \([0-9.]*\) ms.*/\1/p')
met=$(awk -v r="$ratio" -v f="$fds" -v s="$stopms" 'BEGIN { print (r <= 1.2 && f < 1024 && s <= 1000) }')
echo "targets (check/time limit <= 1.2, peak descriptors < 1024, stop <= 1 s): $([ "$met" = 1 ] && echo met || echo "NOT met")"
