#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, end-to-end, package checks and the
# developer kit's checks on the default build, then the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and again as Windows programs under Wine (the
# "windows" preset, cross-built with mingw-w64). (Installing the package on a fresh system is
# scripts/test-package.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test --package --windows

scripts/build.sh default
ctest --preset default -j 2

scripts/build.sh asan
ctest --preset asan -j 2

scripts/build.sh windows
ctest --preset windows -j 2
