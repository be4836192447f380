#!/usr/bin/env bash
# Installs what is missing, builds, and starts the shell.
# Without a display (no $DISPLAY / $WAYLAND_DISPLAY) it starts a virtual one (Xvfb) for the
# shell's lifetime and says which, so the window can be inspected with xprop or a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
scripts/build.sh default
bin=build/default/src/app/quorvane-portal

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi

numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$numfile")"
echo "No display found: the shell runs on a virtual one, DISPLAY=$DISPLAY" >&2
echo "  e.g. DISPLAY=$DISPLAY xprop -name 'Кворвейн (0.1.9)'" >&2
"$bin" "$@"
