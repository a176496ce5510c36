#!/bin/bash
# Feed reads over http (bench/feedserve.py), whole fresh processes, medians of paired rounds:
# first read vs xmllint --noout (time, peak memory) on the generated feed and on a real
# fixture's items replicated to 50,000; a re-read of the same body and of one with a new
# item, less the first read (and how much of the same-body one is the transfer alone, curl
# to /dev/null); a refresh answered 304 with 100 and 10,000 episodes; 400 items of 1 MB
# descriptions read from a file, time and peak memory against xmllint --noout.
# Targets: first read <= 1.0x xmllint, peak memory <= 0.5x, same-body re-read <= 0.10 of a
# first read, one new item <= 0.50.
# Usage: bench/feedrereadbench.sh [FEEDDUMP] [FEEDGEN] [ROUNDS]
set -eu
dump=${1:-build/tools/feeddump}; gen=${2:-build/bench/bench_feedgen}; rounds=${3:-5}
cd "$(dirname "$0")/.."
work=$(mktemp -d); trap 'kill $spid 2>/dev/null; rm -rf $work' EXIT
export MEDIAHOST_HOME=$work/home; mkdir -p $MEDIAHOST_HOME
. bench/common.sh
"$gen" 50000 $work/gen.xml
python3 - "$work" <<'PY'
import re, sys
w = sys.argv[1]
src = open('tests/fixtures/feeds/libsyn-revolutions.xml', encoding='utf-8').read()
items = re.findall(r'<item>.*?</item>', src, re.S)
head = src[:src.index('<item>')]
tail = src[src.rindex('</item>') + 7:]
out = [head]
for i in range(50000):
    it = items[i % len(items)]
    it = re.sub(r'(<guid[^>]*>)(.*?)(</guid>)', lambda m: m.group(1) + m.group(2) + '-%d' % i + m.group(3), it, flags=re.S)
    it = re.sub(r'(<enclosure[^>]*url=")([^"]*)', lambda m: m.group(1) + m.group(2) + '?n=%d' % i, it)
    out.append(it)
out.append(tail)
open(w + '/real.xml', 'w', encoding='utf-8').write(''.join(out))
for name in ('gen', 'real'):
    s = open(w + '/' + name + '.xml', encoding='utf-8').read()
    i = s.index('<item>')
    new = "<item><title>New</title><guid>new-item</guid><enclosure url='http://h.example/new.mp3' type='audio/mpeg'/></item>"
    open(w + '/' + name + '-new.xml', 'w', encoding='utf-8').write(s[:i] + new + s[i:])
# 400 items of 1 MB descriptions each (HTML, escaped)
import html
d = html.escape(("<p>Lorem &amp; ipsum <b>dolor</b> sit amet.</p> " * 25000)[:1000000], quote=False)
with open(w + '/big.xml', 'w', encoding='utf-8') as f:
    f.write("<?xml version='1.0'?><rss version='2.0'><channel><title>Big</title>")
    for i in range(400):
        f.write("<item><title>E%d</title><guid>g%d</guid><description>%s</description>"
                "<enclosure url='http://h.example/%d.mp3' type='audio/mpeg'/></item>" % (i, i, d, i))
    f.write("</channel></rss>")
# 304 feeds: 100 and 10,000 episodes
g = open(w + '/gen.xml', encoding='utf-8').read()
its = re.findall(r'<item>.*?</item>', g, re.S)
h = g[:g.index('<item>')]; t = g[g.rindex('</item>') + 7:]
for n in (100, 10000):
    open(w + '/e%d.xml' % n, 'w', encoding='utf-8').write(h + ''.join(its[:n]) + t)
PY
python3 bench/feedserve.py $work $work/port & spid=$!
sleep 1; port=$(cat $work/port); u=http://127.0.0.1:$port
for name in gen real; do
  : >$work/x; : >$work/f; : >$work/r; : >$work/n; : >$work/xm; : >$work/fm; : >$work/d
  for _ in $(seq $rounds); do
    read -r xs xm < <(measure xmllint --noout $work/$name.xml)
    read -r fs fm < <(measure $dump $u/plain/$name.xml)
    read -r rs _ < <(measure $dump --reread $u/plain/$name.xml $u/plain/$name.xml)
    read -r ns _ < <(measure $dump --reread $u/plain/$name-new.xml $u/plain/$name.xml)
    read -r ds _ < <(measure curl -s -o /dev/null $u/plain/$name.xml)
    echo $ds >>$work/d
    echo $xs >>$work/x; echo $xm >>$work/xm; echo $fs >>$work/f; echo $fm >>$work/fm
    awk -v r=$rs -v f=$fs 'BEGIN{print r-f}' >>$work/r; awk -v r=$ns -v f=$fs 'BEGIN{print r-f}' >>$work/n
  done
  x=$(median <$work/x); f=$(median <$work/f); r=$(median <$work/r); n=$(median <$work/n); xm=$(median <$work/xm); fm=$(median <$work/fm); d=$(median <$work/d)
  awk -v name=$name -v x=$x -v f=$f -v r=$r -v n=$n -v xm=$xm -v fm=$fm -v d=$d 'BEGIN{printf "%s: xmllint %.2fs %dKiB, first %.2fs %dKiB (%.2fx time, target <= 1.0; %.2fx mem, target <= 0.5), reread same %.3fs (%.2f of first, target <= 0.10; transfer alone %.3fs, %.2f without it), one new %.3fs (%.2f of first, target <= 0.50)\n", name, x, xm, f, fm, f/x, fm/xm, r, r/f, d, (r-d)/f, n, n/f}'
done
for e in 100 10000; do
  : >$work/c
  for _ in $(seq $rounds); do
    read -r fs _ < <(measure $dump $u/cond/e$e.xml)
    read -r rs _ < <(measure $dump --reread $u/cond/e$e.xml $u/cond/e$e.xml)
    awk -v r=$rs -v f=$fs 'BEGIN{print r-f}' >>$work/c
  done
  echo "304 refresh, $e episodes: $(median <$work/c)s over a first read"
done
: >$work/x; : >$work/f; : >$work/xm; : >$work/fm
for _ in $(seq $rounds); do
  read -r xs xm < <(measure xmllint --noout $work/big.xml)
  read -r fs fm < <(measure $dump $work/big.xml)
  echo $xs >>$work/x; echo $xm >>$work/xm; echo $fs >>$work/f; echo $fm >>$work/fm
done
awk -v x=$(median <$work/x) -v f=$(median <$work/f) -v xm=$(median <$work/xm) -v fm=$(median <$work/fm) 'BEGIN{printf "400 items of 1 MB descriptions: xmllint %.2fs %dKiB, first %.2fs %dKiB (%.2fx time, %.2fx mem)\n", x, xm, f, fm, f/x, fm/xm}'
