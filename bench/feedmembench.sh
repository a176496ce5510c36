#!/usr/bin/env bash
# Peak memory of reading long feeds (whole feeddump processes, /usr/bin/time's maximum
# resident size): a feed of 1,000,000 tiny items and a realistic one of 200,000 items
# (about 460 MB, near the 512 MiB document limit), each read as a file (parsed as it is
# read) and over HTTP from a loopback server (the whole document is in memory while it is
# parsed). Each is read with the default item limit (MaxFeedItems) and, as the reference,
# with a limit above its item count, which keeps every item as reads did before there was
# a limit.
#   peak with the default limit                           (target <= 600 MiB, every feed)
#   peak with the default limit / peak keeping every item (printed)
# Usage: bench/feedmembench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target bench_feedgen feeddump >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MEDIAHOST_HOME="$work/home"
mkdir -p "$MEDIAHOST_HOME"

. bench/common.sh
# Prints the peak resident KiB of a command, its output dropped.
peak() { measure "$@" | cut -d' ' -f2; }

"$build/bench/bench_feedgen" --tiny 1000000 "$work/tiny.xml"
"$build/bench/bench_feedgen" 200000 "$work/real.xml"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

printf '%-26s %10s %14s %14s %8s\n' feed "MB" "all items KiB" "limited KiB" ratio
met=1
for feed in tiny real; do
  f="$work/$feed.xml"
  mb=$(awk -v b="$(stat -c %s "$f")" 'BEGIN { printf "%.0f", b / 1e6 }')
  for source in "$f" "http://127.0.0.1:$port/$feed.xml"; do
    how=file; [ "$source" = "$f" ] || how=http
    all=$(peak "$build/tools/feeddump" --max-items 100000000 "$source")
    limited=$(peak "$build/tools/feeddump" "$source")
    awk -v n="$feed ($how)" -v mb="$mb" -v a="$all" -v l="$limited" \
      'BEGIN { printf "%-26s %10s %14d %14d %8.2f\n", n, mb, a, l, l / a }'
    [ "$limited" -le $((600 * 1024)) ] || met=0
  done
done
echo "target (peak with the default limit <= 600 MiB for every feed and source): $([ $met = 1 ] && echo met || echo "NOT met")"
