#!/usr/bin/env bash
# Builds the project and starts mediahost, the host application with the podcast panel (the
# README's run command). Arguments go to mediahost, for example --screenshot FILE.
#
# mediahost opens a window, so it needs a display. Without one it can still run off screen:
# "--screenshot FILE" renders the window into a PNG without any display, and
# "xvfb-run -a bash scripts/run.sh" runs it on a virtual display.
set -euo pipefail
caller="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target mediahost >&2
# File names given to mediahost are the caller's.
cd "$caller"

screenshot=0
for arg in "$@"; do
  [ "$arg" = "--screenshot" ] && screenshot=1
done
if [ "$screenshot" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "mediahost needs a display. On a machine without one, use" >&2
  echo "  xvfb-run -a bash scripts/run.sh                         (a virtual display)" >&2
  echo "  bash scripts/run.sh --screenshot mediahost.png          (render one picture off screen)" >&2
  exit 1
fi
exec "$root/build/shell/mediahost" "$@"
