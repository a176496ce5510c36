# Helpers shared by the benchmark scripts (sourced).
# The median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs a command with its output dropped; prints "seconds peak-KiB". Needs $work, the
# script's temporary folder.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  tail -1 "$work/time"
}
