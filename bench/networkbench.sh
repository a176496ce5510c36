#!/usr/bin/env bash
# Network benchmark: re-checking 200 unchanged podcasts with and without the feed
# validators (bytes and time, in the same run), and a 200 MB download dropped at half and
# resumed (bytes sent / file size). The feed is a generated one of ITEMS items.
# Usage: bench/networkbench.sh [BUILD_DIR] [ITEMS]   (default: build, 100)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
items=${2:-100}
cmake --build "$build" --target bench_feedgen bench_network >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_feedgen" "$items" "$work/feed.xml"
"$build/bench/bench_network" "$work/feed.xml"
