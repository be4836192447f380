#!/usr/bin/env bash
# Makes a release of the program's version (project(VERSION) in CMakeLists.txt), ready to upload:
#
#   scripts/release.sh [--base-url URL] [--secret-key FILE] [--public-key FILE]
#                      [--pkcs12 FILE] [--timestamp URL] [--previous VERSION]
#   scripts/release.sh --check DIR [--base-url URL] [--public-key FILE] [--previous VERSION]
#
# builds the Debian package, the NSIS installer and the MSI, signs each installer for the update
# with minisign (trusted comment "version:<version>"), and writes into dist/release/<version>/
# what is served under the base URL (default https://<portal host>/downloads/apps):
#
#   quorvane-portal_<version>_amd64.deb, quorvane-portal-<version>-setup.exe,
#   quorvane-portal-<version>.msi, each with its <file>.minisig
#   updates/windows-x86_64.json, updates/linux-x86_64.json   the release manifests the shell asks
#                                                            for, with every platform's download
#
# Before anything is written there, the release is checked by the shell's own update code
# (tools/release-check.cpp): a copy of the previous version, installed by each of the three
# installers, must be offered this version and must accept its installer's signature. A release
# that fails is not written. --check DIR runs that check alone on a release folder.
#
# Options, or the environment (an option wins):
#   --base-url URL     QUORVANE_RELEASE_BASE_URL     where the folder is served
#   --secret-key FILE  QUORVANE_RELEASE_SECRET_KEY   the maker's minisign secret key (required)
#                      QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE  its password, if it has one
#                      and is not to be typed
#   --public-key FILE  QUORVANE_RELEASE_PUBLIC_KEY   its public key (default keys/updater.pub), the
#                                                    one compiled into the released program
#   --pkcs12 FILE      QUORVANE_AUTHENTICODE_PKCS12  the Authenticode certificate (PKCS#12);
#                      QUORVANE_AUTHENTICODE_PASSWORD_FILE or QUORVANE_AUTHENTICODE_PASSWORD
#                      its password; without a certificate the Windows files are not signed
#   --timestamp URL    QUORVANE_AUTHENTICODE_TIMESTAMP  an RFC 3161 time-stamping server
#   --previous VERSION QUORVANE_RELEASE_PREVIOUS     the version users have now (default: the
#                                                    newest other release in dist/release, else
#                                                    0.0.0)
#   QUORVANE_WINDOWS_DEPS   an already built prefix of the Windows libraries (default: built by
#                           scripts/windows-deps.sh into build/windows-deps/prefix)
# Neither key nor password is printed or written anywhere but where osslsigncode and minisign
# read them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

base_url=${QUORVANE_RELEASE_BASE_URL:-}
secret_key=${QUORVANE_RELEASE_SECRET_KEY:-}
public_key=${QUORVANE_RELEASE_PUBLIC_KEY:-$root/keys/updater.pub}
previous=${QUORVANE_RELEASE_PREVIOUS:-}
check_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --base-url) base_url=$2; shift 2 ;;
    --secret-key) secret_key=$2; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --pkcs12) export QUORVANE_AUTHENTICODE_PKCS12=$2; shift 2 ;;
    --timestamp) export QUORVANE_AUTHENTICODE_TIMESTAMP=$2; shift 2 ;;
    --previous) previous=$2; shift 2 ;;
    --check) check_only=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

# Files named relative to where the command was given.
absolute() { [ -z "$1" ] || realpath -m -- "$1"; }
secret_key=$(absolute "$secret_key")
public_key=$(absolute "$public_key")
check_only=$(absolute "$check_only")
[ -z "${QUORVANE_AUTHENTICODE_PKCS12:-}" ] \
  || QUORVANE_AUTHENTICODE_PKCS12=$(absolute "$QUORVANE_AUTHENTICODE_PKCS12")
[ -z "${QUORVANE_AUTHENTICODE_PASSWORD_FILE:-}" ] \
  || export QUORVANE_AUTHENTICODE_PASSWORD_FILE=$(absolute "$QUORVANE_AUTHENTICODE_PASSWORD_FILE")
[ -z "${QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE:-}" ] \
  || QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE=$(absolute "$QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE")
[ -z "${QUORVANE_WINDOWS_DEPS:-}" ] || QUORVANE_WINDOWS_DEPS=$(absolute "$QUORVANE_WINDOWS_DEPS")
cd "$root"

say() { echo "release: $*"; }
die() { echo "release: $*" >&2; exit 1; }

version=$(sed -n 's/^project([^)]* VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt's project()"
portal_host=$(sed -n 's/^set(QUORVANE_PORTAL_HOST "\([^"]*\)".*/\1/p' CMakeLists.txt)
base_url=${base_url:-https://$portal_host/downloads/apps}
base_url=${base_url%/}
case "$base_url" in https://*) ;; *) die "the base URL must be https: $base_url" ;; esac
[ -r "$public_key" ] || die "cannot read the public key $public_key"
pubkey_b64=$(base64 -w 0 "$public_key")

linux_build=build/release/linux
windows_build=build/release/windows

# The checker is built with the same key as the released program, so it trusts what the program
# will trust.
build_linux() {
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_DEB_HARDENING=ON \
    "-DQUORVANE_UPDATER_PUBKEY=$pubkey_b64" >/dev/null
  cmake --build "$linux_build" -j "$(nproc)" --target quorvane-portal write-installer-kind \
    release-check
}

# The previous version: the newest release in dist/release other than this one.
default_previous() {
  local found
  found=$(find dist/release -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null \
          | grep -E '^[0-9]+\.[0-9]+\.[0-9]+' | grep -vxF "$version" | sort -V | tail -n1 || true)
  echo "${found:-0.0.0}"
}

check_release() {
  local dir=$1
  say "checking $dir as the update of $previous to $version would meet it ($base_url)"
  "$linux_build/tools/release-check" --dir "$dir" --base-url "$base_url" --running "$previous"
}

if [ -n "$check_only" ]; then
  [ -d "$check_only" ] || die "no release folder $check_only"
  previous=${previous:-$(default_previous)}
  scripts/install-deps.sh
  build_linux >/dev/null
  check_release "$check_only"
  exit
fi

[ -n "$secret_key" ] || die "no minisign secret key: --secret-key FILE or QUORVANE_RELEASE_SECRET_KEY"
[ -r "$secret_key" ] || die "cannot read the secret key $secret_key"
previous=${previous:-$(default_previous)}
say "version $version (previous $previous), served from $base_url"
scripts/install-deps.sh --package --windows

# --- the Debian package ---
build_linux
rm -rf "$linux_build/cpack"
cpack --config "$linux_build/CPackConfig.cmake" -B "$linux_build/cpack" >/dev/null
deb=$(ls "$linux_build"/cpack/quorvane-portal_"$version"_*.deb)
scripts/check-package.sh --hardened --write-installer-kind "$linux_build/tools/write-installer-kind" "$deb"

# --- the Windows installers ---
authenticode=OFF
if [ -n "${QUORVANE_AUTHENTICODE_PKCS12:-}" ]; then
  [ -r "$QUORVANE_AUTHENTICODE_PKCS12" ] || die "cannot read the certificate $QUORVANE_AUTHENTICODE_PKCS12"
  authenticode=ON
  export QUORVANE_AUTHENTICODE_PKCS12
else
  say "no Authenticode certificate (--pkcs12 or QUORVANE_AUTHENTICODE_PKCS12): the Windows program and installers are not signed for Windows"
fi
windows_deps=${QUORVANE_WINDOWS_DEPS:-}
if [ -z "$windows_deps" ]; then
  scripts/windows-deps.sh
  windows_deps=$root/build/windows-deps/prefix
fi
cmake -S . -B "$windows_build" -G Ninja \
  --toolchain "$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_BUILD_GUI=OFF \
  "-DQUORVANE_WINDOWS_DEPS=$windows_deps" "-DQUORVANE_UPDATER_PUBKEY=$pubkey_b64" \
  "-DQUORVANE_AUTHENTICODE=$authenticode" >/dev/null
# Made again every time: whether and with what they are signed is not known to the build.
rm -f "$windows_build"/installers/*-setup.exe "$windows_build"/installers/*.msi \
  "$windows_build"/installers/*/nsis/*.exe "$windows_build"/installers/*/msi/*.exe
cmake --build "$windows_build" -j "$(nproc)" --target windows-installers
[ -f "$windows_build/src/app/WebView2Loader.dll" ] \
  || die "the Windows program was built without the WebView2 SDK (see README, 'The Windows build')"
nsis=$windows_build/installers/quorvane-portal-$version-setup.exe
msi=$windows_build/installers/quorvane-portal-$version.msi

# --- the release folder, written apart and put in place only once checked ---
mkdir -p dist/release
out=dist/release/$version
staging=dist/release/.$version.partial
rm -rf "$staging"
mkdir -p "$staging/updates"
cp "$deb" "$nsis" "$msi" "$staging/"
files=("$(basename "$deb")" "$(basename "$nsis")" "$(basename "$msi")")
# After Authenticode, so that the update's signature covers the bytes as shipped.
# An encrypted key's password: typed at minisign's prompt, or read from the file named by
# QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE.
password_input=/dev/stdin
[ -z "${QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE:-}" ] \
  || password_input=$QUORVANE_RELEASE_SECRET_KEY_PASSWORD_FILE
(cd "$staging" && minisign -S -s "$secret_key" -t "version:$version" -m "${files[@]}" \
  <"$password_input") || die "minisign could not sign the installers with $secret_key"

# The notes: the changelog's entry for this version, as the package carries it.
notes=$(awk -v v="$version" '
  NR == 1 { if ($2 != "(" v ")") exit 1; next }
  /^ -- / { exit }
  /^  \* / { sub(/^  \* /, ""); print; next }
  /^    / { sub(/^ +/, ""); print }' "$linux_build/packaging/changelog") \
  || die "the changelog's first entry is not for $version"
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
python3 - "$staging" "$version" "$pub_date" "$notes" "$base_url" "${files[@]}" <<'EOF'
import base64, json, pathlib, sys
staging, version, pub_date, notes, base_url, deb, nsis, msi = sys.argv[1:]
folder = pathlib.Path(staging)
def entry(name):
    signature = (folder / (name + ".minisig")).read_bytes()
    return {"url": f"{base_url}/{name}", "signature": base64.b64encode(signature).decode()}
manifest = {"version": version, "notes": notes, "pub_date": pub_date, "platforms": {
    "windows-x86_64-nsis": entry(nsis), "windows-x86_64-msi": entry(msi),
    "linux-x86_64-deb": entry(deb)}}
text = json.dumps(manifest, ensure_ascii=False, indent=2) + "\n"
for platform in ("windows-x86_64", "linux-x86_64"):
    (folder / "updates" / f"{platform}.json").write_text(text, encoding="utf-8")
EOF

check_release "$staging" || { rm -rf "$staging"; die "refused: the release in $out was not written"; }
rm -rf "$out"
mv "$staging" "$out"
say "ready in $out; upload its contents to $base_url/ (installers first, updates/ last):"
(cd "$out" && find . -type f | sort | sed 's|^\./|  |')
