#!/usr/bin/env bash
# Feed reader benchmark: whole fresh processes, paired in one run (each round runs every
# command once, in turn), medians over the rounds. For feeds of 10,000 and 50,000 items:
#   feeddump first read / xmllint --noout, time          (target <= 1.0, every size)
#   feeddump / xmllint --noout peak memory, largest feed  (target <= 0.5)
#   re-read of the unchanged largest feed / first read    (target <= 0.4)
# The re-read is `feeddump --reread FEED FEED` less `feeddump FEED` of the same round: what
# the second read of the same document adds to a process that read it once.
# Usage: bench/feedbench.sh [BUILD_DIR] [ROUNDS] [ITEMS...]   (default: build, 5, 10000 50000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
shift 2 || shift $# || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 50000)

cmake --build "$build" --target bench_feedgen feeddump >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MEDIAHOST_HOME="$work/home"
mkdir -p "$MEDIAHOST_HOME"

. bench/common.sh

printf '%-12s %10s %10s %10s %8s %12s %12s %8s\n' items "xmllint s" "first s" "reread s" "first/x" "xmllint KiB" "first KiB" "mem/x"
all_met=1
largest=${sizes[-1]}
for n in "${sizes[@]}"; do
  feed="$work/feed-$n.xml"
  "$build/bench/bench_feedgen" "$n" "$feed"
  : >"$work/x" ; : >"$work/f" ; : >"$work/r" ; : >"$work/xm" ; : >"$work/fm"
  for _ in $(seq "$rounds"); do
    read -r xs xm < <(measure xmllint --noout "$feed")
    read -r fs fm < <(measure "$build/tools/feeddump" "$feed")
    read -r rs _ < <(measure "$build/tools/feeddump" --reread "$feed" "$feed")
    echo "$xs" >>"$work/x"; echo "$xm" >>"$work/xm"
    echo "$fs" >>"$work/f"; echo "$fm" >>"$work/fm"
    awk -v r="$rs" -v f="$fs" 'BEGIN { print r - f }' >>"$work/r"
  done
  x=$(median <"$work/x"); f=$(median <"$work/f"); r=$(median <"$work/r")
  xm=$(median <"$work/xm"); fm=$(median <"$work/fm")
  awk -v n="$n" -v x="$x" -v f="$f" -v r="$r" -v xm="$xm" -v fm="$fm" \
    'BEGIN { printf "%-12s %10.2f %10.2f %10.2f %8.2f %12d %12d %8.2f\n", n, x, f, r, f / x, xm, fm, fm / xm }'
  met=$(awk -v n="$n" -v big="$largest" -v x="$x" -v f="$f" -v r="$r" -v xm="$xm" -v fm="$fm" \
    'BEGIN { ok = f / x <= 1.0; if (n == big) ok = ok && fm / xm <= 0.5 && r / f <= 0.4; print ok }')
  [ "$met" = 1 ] || all_met=0
  [ "$n" = "$largest" ] && awk -v r="$r" -v f="$f" 'BEGIN { printf "re-read/first read on the largest feed: %.2f\n", r / f }'
done
echo "targets (first/xmllint <= 1.0; on the largest feed memory/xmllint <= 0.5, re-read/first <= 0.4): $([ $all_met = 1 ] && echo met || echo "NOT met")"
