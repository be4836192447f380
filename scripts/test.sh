#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds, and runs every test: unit,
# end-to-end, package checks and the developer kit's checks on the default build, then the unit
# tests again under AddressSanitizer + UndefinedBehaviorSanitizer, and again as Windows programs
# under Wine (the "windows" preset, cross-built with mingw-w64) and the libFuzzer targets for a
# fixed number of inputs each (scripts/fuzz.sh), then a release made by scripts/release.sh and
# installed by both builds' previous version. (Installing the package on a fresh system is
# scripts/test-package.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test --package --windows --fuzz

# The sources as .clang-format has them, before anything is built: the list of files that differ
# (scripts/format.sh formats them).
scripts/format.sh --check

scripts/build.sh default
ctest --preset default -j 2

# The Windows stage runs beside the ASan and fuzz stages, its output kept apart and shown after:
# the ASan stage's some 1,900 short test processes leave a core idle much of the time, and so do
# the Windows libraries' downloads and configure scripts.
mkdir -p build
windows_log=build/windows-stage.log
{ scripts/build.sh windows && ctest --preset windows -j 2; } >"$windows_log" 2>&1 &
windows_stage=$!

asan_status=0
{ scripts/build.sh asan && ctest --preset asan -j 2; } || asan_status=$?

echo "--- the fuzz targets (scripts/fuzz.sh):"
fuzz_status=0
{ scripts/build.sh fuzz && scripts/fuzz.sh; } || fuzz_status=$?

windows_status=0
wait "$windows_stage" || windows_status=$?
echo "--- the Windows build and its tests under Wine ($windows_log):"
cat "$windows_log"
[ "$windows_status" -eq 0 ] || echo "the Windows stage failed" >&2
[ "$asan_status" -eq 0 ] || echo "the ASan stage failed" >&2
[ "$fuzz_status" -eq 0 ] || echo "the fuzz stage failed" >&2

# The release, made by scripts/release.sh in a clean clone and installed by the test programs of
# both builds (tests/release/release_test.py); it needs both.
release_status=0
if [ "$windows_status" -eq 0 ]; then
  echo "--- the release (tests/release/release_test.py):"
  python3 tests/release/release_test.py --source . --default-build build/default \
    --windows-build build/windows --windows-deps build/windows-deps/prefix \
    --work build/release-test || release_status=$?
  [ "$release_status" -eq 0 ] || echo "the release stage failed" >&2
fi
[ "$asan_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ] && [ "$windows_status" -eq 0 ] &&
  [ "$release_status" -eq 0 ]
