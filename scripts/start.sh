#!/usr/bin/env bash
# Opens the built application; without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
app="release/Corvanta Kelm.app/Contents/MacOS/kelm"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Corvanta Kelm under Xvfb (a virtual screen)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
