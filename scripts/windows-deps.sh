#!/usr/bin/env bash
# Builds the libraries the Windows program and its tests link, for x86_64-w64-mingw32 and
# statically, from Debian's source packages of the versions the Linux build uses (the installed
# -dev packages name them): libsodium, Brotli's decoder, zlib, ICU's common library with the UTS 46
# table, nlohmann-json's headers; and GoogleTest from the sources Debian's googletest package
# installs in /usr/src/googletest.
#
#   scripts/windows-deps.sh            installs into build/windows-deps/prefix
#   QUORVANE_WINDOWS_DEPS_DIR=DIR scripts/windows-deps.sh   keeps everything under DIR instead
#       (then configure with -DQUORVANE_WINDOWS_DEPS=DIR/prefix)
#
# Sources come from `apt-get source --download-only`, run with an apt configuration of this
# script's own: a deb-src sources list, package lists and caches under DIR/apt, made from the
# Debian archives the system's apt already uses and trusted through Debian's archive keyring. The
# system's sources.list, lists and caches are not touched. apt checks every file against the
# archive's signed indexes; dpkg-source unpacks it and applies Debian's patches.
#
# Each library is built once per Debian version and recipe: its stamp in PREFIX/.stamps names
# both, so a second run finds every stamp and does nothing (no network either). Remove DIR to
# start over. Needs what `scripts/install-deps.sh --windows` installs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${QUORVANE_WINDOWS_DEPS_DIR:-$root/build/windows-deps}"
prefix="$dir/prefix"
host=x86_64-w64-mingw32
toolchain="$root/cmake/toolchains/$host.cmake"
jobs="$(nproc)"
# Library builds go after everything else on a shared machine.
run() { nice -n 19 "$@"; }

say() { echo "windows-deps: $*" >&2; }

mkdir -p "$dir" "$prefix/.stamps"
exec 9>"$dir/lock"
flock 9  # one run at a time per folder: parallel test stages may both ask

# --- recipes: each gets the unpacked source folder and installs into $prefix ----------------------

merge_private_libs() {
  # Everything in the prefix is static, so a consumer needs what the libraries themselves link.
  local pc="$1"
  local private
  private="$(sed -n 's/^Libs.private: *//p' "$pc")"
  [ -n "$private" ] && sed -i "s|^\(Libs: .*\)|\1 $private|; /^Libs.private:/d" "$pc"
  return 0
}

build_libsodium() {
  cd "$1"
  # Debian's upstream tarball is the git tree: no configure script yet (Debian's own build runs
  # autoreconf too; libsodium's autogen.sh would download config.sub from the network).
  run autoreconf -fi
  # No -fstack-protector: it would pull libssp into every program.
  run ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    --enable-minimal --disable-ssp CC="$host-gcc-posix" CFLAGS="-O2"
  run make -j"$jobs"
  run make install
  # Without SODIUM_STATIC the headers declare everything as imported from a DLL.
  sed -i 's|^Cflags: \(.*\)|Cflags: \1 -DSODIUM_STATIC|' "$prefix/lib/pkgconfig/libsodium.pc"
  merge_private_libs "$prefix/lib/pkgconfig/libsodium.pc"
}

build_brotli() {
  # The decoder and what it shares with the encoder. Brotli's own CMake build always makes shared
  # and static variants of all three libraries and the command-line tool, for two small archives.
  cd "$1/c"
  local out="$1/out"
  mkdir -p "$out"
  local f
  for f in common/*.c dec/*.c; do echo "$f"; done |
    run xargs -P "$jobs" -I{} sh -c \
      "$host-gcc-posix -O2 -Iinclude -c {} -o \"$out/\$(echo {} | tr / _).o\""
  run "$host-gcc-ar-posix" rcs "$out/libbrotlicommon.a" "$out"/common_*.o
  run "$host-gcc-ar-posix" rcs "$out/libbrotlidec.a" "$out"/dec_*.o
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r include/brotli "$prefix/include/"
  cp "$out/libbrotlicommon.a" "$out/libbrotlidec.a" "$prefix/lib/"
  local version
  version="$(sed -n 's/^#define BROTLI_VERSION 0x\([0-9A-Fa-f]*\).*/\1/p' common/version.h)"
  version="$((16#${version:0:1})).$((16#${version:1:3})).$((16#${version:4:3}))"
  cat >"$prefix/lib/pkgconfig/libbrotlidec.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libbrotlidec
Description: Brotli decoder library (static)
Version: $version
Libs: -L\${libdir} -lbrotlidec -lbrotlicommon
Cflags: -I\${includedir}
EOF
}

build_zlib() {
  cd "$1"
  CHOST="$host" CC="$host-gcc-posix" CFLAGS="-O2" run ./configure --static --prefix="$prefix"
  run make -j"$jobs" libz.a
  run make install
}

build_icu() {
  local build="$1/../icu-build"
  run cmake -G Ninja -S "$root/scripts/windows-deps/icu" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVANE_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DICU_SOURCE="$1/source"
  run cmake --build "$build" -j "$jobs"
  run cmake --install "$build"
}

build_nlohmann_json3() {
  local build="$1/../json-build"
  run cmake -G Ninja -S "$1" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQUORVANE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DJSON_BuildTests=OFF -DJSON_Install=ON
  run cmake --install "$build"
}

build_googletest() {
  local build="$1/../gtest-build"
  run cmake -G Ninja -S "$1" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQUORVANE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=ON
  run cmake --build "$build" -j "$jobs"
  run cmake --install "$build"
}

# --- what to build: source package, the installed binary package naming its version, recipe -------

packages=(
  "libsodium libsodium-dev build_libsodium"
  "brotli libbrotli-dev build_brotli"
  "zlib zlib1g-dev build_zlib"
  "icu libicu-dev build_icu"
  "nlohmann-json3 nlohmann-json3-dev build_nlohmann_json3"
  "googletest googletest build_googletest"
)

# A recipe's identity: its own text, and the toolchain and helper files it builds with.
recipe_hash() {
  {
    declare -f "$1" merge_private_libs
    cat "$toolchain"
    [ "$1" = build_icu ] && cat "$root/scripts/windows-deps/icu/CMakeLists.txt"
    true
  } | sha256sum | cut -c1-12
}

stamp_of() {  # source package, version, recipe
  echo "$prefix/.stamps/$1_${2//:/%}_$(recipe_hash "$3")"
}

todo=()
for entry in "${packages[@]}"; do
  read -r source binary recipe <<<"$entry"
  version="$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)"
  if [ -z "$version" ]; then
    say "$binary is not installed; run scripts/install-deps.sh first"
    exit 1
  fi
  [ -e "$(stamp_of "$source" "$version" "$recipe")" ] || todo+=("$source $version $recipe")
done
if [ ${#todo[@]} -eq 0 ]; then
  say "up to date in $prefix"
  exit 0
fi

# --- a private apt for deb-src ------------------------------------------------------------------

apt_dir="$dir/apt"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Acquire::Languages=none"
  -q
)
suites=()

setup_apt() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  # The Debian archives the system takes binary packages from, as deb-src entries.
  local lines
  lines="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN) $(TARGET_OF)' |
    awk '$4 == "Debian" && $5 == "deb" && $3 == "main" { print $1, $2 }' | sort -u)"
  # The main archive first: apt takes a version from the first entry that lists it, and the
  # security archive's lists name older versions too.
  lines="$(grep -v -- '-security$' <<<"$lines" || true; grep -- '-security$' <<<"$lines" || true)"
  if [ -z "$lines" ]; then
    local codename
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    lines="http://deb.debian.org/debian/ $codename
http://deb.debian.org/debian/ $codename-updates
http://deb.debian.org/debian-security/ $codename-security"
  fi
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  : >"$apt_dir/sources.list"
  local uri suite
  while read -r uri suite; do
    echo "deb-src [signed-by=$keyring] $uri $suite main" >>"$apt_dir/sources.list"
    suites+=("$suite")
  done <<<"$lines"
  # As root apt downloads as the user _apt, which needs to write where the files go.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  fi
  say "reading the source package lists"
  run apt-get "${apt_opts[@]}" update >/dev/null
}

# Downloads a source package into the folder $2 and prints the .dsc's path. The version the Linux
# build uses first; a mirror may have dropped it, or not carry a security update's files, so then
# the newest, and then each suite's own.
fetch_source() {
  local source="$1" version="$2" into="$3" want suite
  local candidates=("$source=$version" "$source")
  for suite in "${suites[@]}"; do candidates+=("$source/$suite"); done
  for want in "${candidates[@]}"; do
    rm -rf "$into" && mkdir -p "$into"
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$into"; fi
    if (cd "$into" && run apt-get "${apt_opts[@]}" source --download-only "$want" >/dev/null 2>&1); then
      local dsc
      dsc="$(ls "$into"/*.dsc)"
      [[ "$want" == "$source=$version" ]] || say "$source $version could not be fetched; took $(basename "$dsc" .dsc)"
      echo "$dsc"
      return 0
    fi
  done
  say "cannot fetch the source package $source"
  return 1
}

apt_ready=0
for entry in "${todo[@]}"; do
  read -r source version recipe <<<"$entry"
  stamp="$(stamp_of "$source" "$version" "$recipe")"
  work="$dir/work/$source"
  rm -rf "$work" && mkdir -p "$work" "$dir/logs"
  log="$dir/logs/$source.log"
  : >"$log"
  start=$SECONDS
  if [ "$source" = googletest ]; then
    cp -r /usr/src/googletest "$work/src"
    built="googletest $version (/usr/src/googletest)"
  else
    [ "$apt_ready" -eq 1 ] || { setup_apt; apt_ready=1; }
    say "fetching $source $version"
    dsc="$(fetch_source "$source" "$version" "$dir/sources/$source")"
    # apt has checked the files against the archive's signed lists; dpkg-source checks them
    # against the .dsc again (the developer's own signature on it needs debian-keyring, which
    # adds nothing here, so its warning goes to the log).
    dpkg-source -x "$dsc" "$work/src" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    built="$(basename "$dsc" .dsc)"
  fi
  say "building $built (log: $log)"
  if ! ("$recipe" "$work/src") >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    say "building $source failed; the whole log is $log"
    exit 1
  fi
  rm -f "$prefix/.stamps/${source}_"*
  echo "$built" >"$stamp"
  rm -rf "$work"
  say "$source done in $((SECONDS - start)) s"
done
say "installed into $prefix"
