#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and end-to-end tests on the
# default build, then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test

scripts/build.sh default
ctest --preset default -j 2

scripts/build.sh asan
ctest --preset asan -j 2
