#!/usr/bin/env bash
# Builds the project and runs it (the README's run command). Until the host application
# exists this is the feed reader: feeddump on the sample feed shipped in the repository,
# printing the podcast it reads as JSON. Extra arguments replace the sample feed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target feeddump >&2
if [ $# -eq 0 ]; then
  set -- tests/fixtures/feeds/sample.xml
fi
exec build/tools/feeddump "$@"
