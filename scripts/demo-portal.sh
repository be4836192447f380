#!/usr/bin/env bash
# The portal developer kit's demo: serves sdk/demo/ as the app's portal and starts the app
# against it, printing every answer (root; see sdk/README.md).
#   scripts/demo-portal.sh            the window on $DISPLAY, or on a virtual display; runs until
#                                     the window is closed
#   scripts/demo-portal.sh --auto     runs every call, shows the offline banner, saves a
#                                     screenshot (--screenshot FILE) and ends
# Builds the program with the "app" preset, as run.sh does; QV_DEMO_BUILD names another build
# folder (one configured with another -DQUORVANE_PORTAL_HOST, for example).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "demo-portal.sh: needs root, for its private namespaces" >&2; exit 2; }
scripts/install-deps.sh --test
build=${QV_DEMO_BUILD:-build/app}
if [ -z "${QV_DEMO_BUILD:-}" ]; then
  scripts/build.sh app quorvane-portal
else
  cmake --build "$build" --target quorvane-portal
fi
cache() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
exec python3 sdk/demo/run_demo.py --bin "$build/src/app/quorvane-portal" \
  --portal-host "$(cache QUORVANE_PORTAL_HOST)" --identifier "$(cache QUORVANE_IDENTIFIER)" "$@"
