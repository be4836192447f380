#!/usr/bin/env bash
# Builds the Debian package into dist/ and checks it: installs what is missing, builds the program
# (preset "app"), packs it with CPack and runs scripts/check-package.sh on the result.
#   scripts/package.sh        ->  dist/quorvane-portal_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/build.sh app quorvane-portal write-installer-kind

staging=build/app/cpack
rm -rf "$staging"
cpack --config build/app/CPackConfig.cmake -B "$staging"
mkdir -p dist
rm -f dist/quorvane-portal_*.deb
cp "$staging"/quorvane-portal_*.deb dist/

identifier=$(sed -n 's/^QUORVANE_IDENTIFIER:STRING=//p' build/app/CMakeCache.txt)
scripts/check-package.sh --hardened --identifier "$identifier" \
  --write-installer-kind build/app/tools/write-installer-kind dist/quorvane-portal_*.deb
ls -l dist/quorvane-portal_*.deb
