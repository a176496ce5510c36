#!/usr/bin/env bash
# Feed reader benchmark: generates feeds of 1,000, 10,000 and 50,000 items and measures,
# in this one run, the reader against `xmllint --noout` on the same files:
#   first read / xmllint time      (target <= 1.5)
#   re-read / first read time      (target <= 1.3, every size)
#   feeddump / xmllint peak memory on the largest feed (target <= 2)
# Usage: bench/feedbench.sh [BUILD_DIR] [ITEMS...]   (default: build, 1000 10000 50000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 10000 50000)

cmake --build "$build" --target bench_feedgen bench_feedread feeddump >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
feeds=()
for n in "${sizes[@]}"; do
  "$build/bench/bench_feedgen" "$n" "$work/feed-$n.xml"
  feeds+=("$work/feed-$n.xml")
done

echo "== time (best of 7 runs each)"
"$build/bench/bench_feedread" --runs 7 "${feeds[@]}"

largest=${feeds[-1]}
peak() { # peak resident set in KiB of a command, the lowest of three runs
  local best=""
  for _ in 1 2 3; do
    local kb
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1
    kb=$(tail -1 "$work/peak")
    if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
  done
  echo "$best"
}
echo "== peak memory on $(basename "$largest") ($(du -m "$largest" | cut -f1) MB)"
xml=$(peak xmllint --noout "$largest")
dump=$(MEDIAHOST_HOME="$work/home" peak "$build/tools/feeddump" "$largest")
awk -v d="$dump" -v x="$xml" 'BEGIN {
  r = d / x
  printf "xmllint --noout %d KiB, feeddump %d KiB, feeddump/xmllint %.2f (target <= 2: %s)\n", x, d, r, r <= 2 ? "met" : "NOT met"
}'
