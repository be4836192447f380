#!/usr/bin/env bash
# Configures and builds a CMake preset: build.sh [PRESET [TARGET...]] (default: "default", all).
# The "windows" preset first gets its libraries (scripts/windows-deps.sh; nothing to do once built).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
[ "$preset" != windows ] || scripts/windows-deps.sh
cmake --preset "$preset" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
