#!/usr/bin/env bash
# Gathers the seed corpora of the fuzz targets from the test fixtures into OUT/feed,
# OUT/archive, OUT/opml, OUT/text, OUT/notes, OUT/names, OUT/sync, OUT/directory, OUT/image,
# OUT/chapters and OUT/transcript (OUT is build-fuzz/corpus by default). The fuzzers add what they
# find to the same folders, so a later run goes on from there. Usage: fuzz/seeds.sh [OUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fixtures="$root/tests/fixtures"
out="${1:-$root/build-fuzz/corpus}"
mkdir -p "$out/feed" "$out/archive" "$out/opml" "$out/text" "$out/notes" "$out/names" "$out/sync" "$out/directory" \
  "$out/image" "$out/chapters" "$out/transcript"

# Seeds larger than this only slow the fuzzer down.
max_bytes=65536
small() { find "$fixtures" -type f -size -"$((max_bytes + 1))"c "$@" -print0; }

# Feeds: every XML document of the fixtures. Archives: every stored podcast.dat.
small \( -name '*.xml' -o -name '*.rss' \) | xargs -0r cp -t "$out/feed" --
small -name '*.dat' | xargs -0r cp -t "$out/archive" --
# Subscription lists and web pages: the OPML and HTML fixtures.
small \( -name '*.opml' -o -name '*.html' \) | xargs -0r cp -t "$out/opml" --
# Sync server replies: the JSON fixtures of the sync tests.
find "$fixtures/sync" -type f -name '*.json' -print0 | xargs -0r cp -t "$out/sync" --
# Directory replies: the JSON fixtures of the directories.
small -path '*/directory/*' -name '*.json' | xargs -0r cp -t "$out/directory" --
# Pictures: the artwork fixtures, the hostile ones included.
small -path '*/artwork/*' \( -name '*.png' -o -name '*.jpg' \) | xargs -0r cp -t "$out/image" --
# Chapters documents, and play times as chapter marks write them.
small -path '*/chapters/*' -name '*.json' | xargs -0r cp -t "$out/chapters" --
for time in 00:01:02.500 1:02:03 02:03 123.5 npt:10; do printf '%s\n' "$time" > "$out/chapters/time-$time"; done
# Transcripts: each fixture behind the byte that declares its type (fuzz_transcript.cpp):
# 0 none, 1 text/vtt, 2 SubRip, 3 JSON, 4 HTML, 5 plain text.
for file in "$fixtures"/transcripts/*; do
  case "$file" in
    *.vtt) type='\x01' ;; *.srt) type='\x02' ;; *.json) type='\x03' ;; *.html) type='\x04' ;; *) type='\x05' ;;
  esac
  { printf "$type"; cat "$file"; } > "$out/transcript/$(basename "$file")"
  { printf '\x00'; cat "$file"; } > "$out/transcript/sniffed-$(basename "$file")"
done

# Texts: the element texts of the fixture feeds, as the reader hands them over (entities
# and CDATA resolved), combined into inputs of the form date NUL description NUL duration
# NUL type NUL text.
unescape() {
  sed -z -e 's/&lt;/</g' -e 's/&gt;/>/g' -e "s/&apos;/'/g" -e 's/&quot;/"/g' -e 's/&amp;/\&/g'
}
# Prints the contents of every element named $1 in the feeds, one per NUL-ended record.
contents() {
  local tag="$1" cdata='<![CDATA[' end=']]>'
  find "$out/feed" -type f -print0 | xargs -0r grep -ozhP "(?s)<$tag>.*?</$tag>" |
    while IFS= read -r -d '' match; do
      match="${match#<"$tag">}"
      match="${match%</"$tag">}"
      if [[ "$match" == "$cdata"*"$end" ]]; then
        match="${match#"$cdata"}"
        printf '%s\0' "${match%"$end"}"
      else
        printf '%s\0' "$match" | unescape
      fi
    done
}
mapfile -d '' dates < <(contents pubDate)
mapfile -d '' descriptions < <(contents description)
mapfile -d '' durations < <(contents itunes:duration)
mapfile -d '' types < <(find "$out/feed" -type f -print0 | xargs -0r grep -ozhP 'type="\K[^"]*')
pick() { # pick ARRAY-NAME INDEX: the element at INDEX modulo the array's length, or nothing
  local -n list="$1"
  [ ${#list[@]} -eq 0 ] || printf '%s' "${list[$(($2 % ${#list[@]}))]}"
}
count=$(printf '%s\n' ${#dates[@]} ${#descriptions[@]} ${#durations[@]} ${#types[@]} | sort -n | tail -1)
[ "$count" -le 64 ] || count=64
for ((i = 0; i < count; i++)); do
  {
    pick dates "$i"; printf '\0'
    pick descriptions "$i"; printf '\0'
    pick durations "$i"; printf '\0'
    pick types "$i"; printf '\0'
    pick descriptions "$((i + 1))"
  } > "$out/text/fixture-$i"
done

# Notes: the notes of the fixture feeds as the reader hands them to the sanitizer, one
# content:encoded or description a file.
mapfile -d '' notes < <(contents content:encoded)
count=${#notes[@]}
[ "$count" -le 64 ] || count=64
for ((i = 0; i < count; i++)); do
  printf '%s' "${notes[$i]}" > "$out/notes/fixture-$i"
done
for ((i = 0; i < 16 && i < ${#descriptions[@]}; i++)); do
  printf '%s' "${descriptions[$i]}" > "$out/notes/description-$i"
done

# Names: the enclosure addresses and titles of the fixture feeds, in inputs of the form
# address NUL title NUL state-file text.
mapfile -d '' enclosures < <(find "$out/feed" -type f -print0 | xargs -0r grep -ozhP '<enclosure[^>]*url="\K[^"]*')
mapfile -d '' titles < <(contents title)
count=$(printf '%s\n' ${#enclosures[@]} ${#titles[@]} | sort -n | tail -1)
[ "$count" -le 64 ] || count=64
for ((i = 0; i < count; i++)); do
  {
    pick enclosures "$i"; printf '\0'
    pick titles "$i"; printf '\0'
    pick enclosures "$i"; printf '\n"e%d"\n' "$i"
  } > "$out/names/fixture-$i"
done
