#!/usr/bin/env bash
# Installs what is missing, builds, and starts the shell.
# Without a display (no $DISPLAY / $WAYLAND_DISPLAY) it starts a virtual one (Xvfb) for the
# shell's lifetime and says which, so the window can be inspected with xprop or a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
scripts/build.sh app quorvane-portal
bin=build/app/src/app/quorvane-portal
# Desktop notifications and the system handler want a session bus; start one if there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  run=(dbus-run-session -- "$bin")
else
  run=("$bin")
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${run[@]}" "$@"
fi

numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$numfile")"
echo "No display found: the shell runs on a virtual one, DISPLAY=$DISPLAY" >&2
echo "  e.g. DISPLAY=$DISPLAY xprop -id \$(DISPLAY=$DISPLAY xdotool search --name 'Кворвейн')" >&2
"${run[@]}" "$@"
