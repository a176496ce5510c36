#!/bin/bash
# Writes the media fixtures of the chapter tests: three seconds of quiet tone as MP3 with
# ID3v2 chapter frames (CHAP, with the CTOC that lists them) and as M4A with MP4
# chapters. Run from the repository root; the files are committed.
set -euo pipefail
out=tests/fixtures/chapters
meta=$(mktemp)
trap 'rm -f "$meta"' EXIT
cat > "$meta" <<'META'
;FFMETADATA1
title=Chapter fixture
[CHAPTER]
TIMEBASE=1/1000
START=0
END=1000
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=1000
END=2000
title=Middle part
[CHAPTER]
TIMEBASE=1/1000
START=2000
END=3000
title=Closing words
META
tone=(-f lavfi -i "sine=frequency=440:duration=3:sample_rate=8000" -i "$meta" -map 0:a -map_metadata 1 -map_chapters 1)
ffmpeg -nostdin -loglevel error -y "${tone[@]}" -ac 1 -c:a libmp3lame -b:a 8k -id3v2_version 3 "$out/chapters.mp3"
ffmpeg -nostdin -loglevel error -y "${tone[@]}" -ac 1 -c:a aac -b:a 8k "$out/chapters.m4a"
