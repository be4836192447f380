#!/usr/bin/env bash
# Installs the Debian packages the shell needs to build, run and be tested.
# Idempotent: asks apt only for packages that are not installed yet.
#   install-deps.sh          build dependencies and what the built program runs (the web
#                            content sandbox: bubblewrap, xdg-dbus-proxy) and uses (the
#                            spelling dictionaries of its text fields)
#   install-deps.sh --run    also a virtual display and a session bus, to start the program
#   install-deps.sh --test   also what the test suite uses (and the format check:
#                            clang-format, Debian 12's clang-format 14)
#   install-deps.sh --package  also what building and checking the Debian package and the
#                              portal developer kit use
#   install-deps.sh --windows  also what cross-building the Windows program (mingw-w64, POSIX
#                              threads), building its libraries from Debian's source packages
#                              (scripts/windows-deps.sh) and running its tests under Wine use
#   install-deps.sh --fuzz     also what building and running the libFuzzer targets (preset
#                              "fuzz") use: clang 19 with its libFuzzer and sanitiser runtimes,
#                              and its symbolizer for their reports
#   install-deps.sh --bench    also the programs the whole-program benchmark compares the shell
#                              with when they are installed (bench/app/run.py); never for CI
# Options may be combined (install-deps.sh --test --package).
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config brotli
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev libsodium-dev
  libbrotli-dev nlohmann-json3-dev libicu-dev zlib1g-dev
)
# The browser engine runs these rather than links them: its sandbox for web content and the
# filter of that sandbox's bus connections. Without them the program refuses to start.
sandbox_pkgs=(bubblewrap xdg-dbus-proxy)
# Text fields are spell checked in Russian and English: the engine asks enchant (whose hunspell
# provider comes with libenchant-2-2, a dependency of the engine) for these dictionaries.
spelling_pkgs=(hunspell-ru hunspell-en-us)
run_pkgs=(xvfb xauth xdotool x11-utils dbus)
test_pkgs=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils dbus dbus-x11 python3 minisign imagemagick zip
  iproute2 util-linux openssl ca-certificates procps
  at-spi2-core python3-gi gir1.2-atspi-2.0 libglib2.0-bin curl
  openbox dunst
  clang-format
)
package_pkgs=(
  dpkg-dev file lintian desktop-file-utils appstream debootstrap gzip
  nodejs
)
# icu-devtools: the host's icupkg and genccode turn the ICU data the Windows program needs into a
# C source; minisign and brotli run on the host while the Windows tests run. msitools: msibuild
# sets the MSI's code page after wixl (cmake/windows/Installers.cmake). osslsigncode: Authenticode
# signatures of a release (scripts/release.sh) and their check in its test.
windows_pkgs=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis wixl msitools
  dpkg-dev xz-utils make autoconf automake libtool cmake ninja-build icu-devtools brotli minisign
  ca-certificates osslsigncode openssl
)
# The "fuzz" preset's compiler, Debian 12's clang 19; libFuzzer and the sanitiser runtimes are
# libclang-rt-19-dev, and the llvm-symbolizer that reads clang 19's debug information (that of
# llvm 14 prints bare addresses) is in llvm-19.
fuzz_pkgs=(clang-19 libclang-rt-19-dev llvm-19)
# Other programs that show a web page in a window, started by bench/app/run.py beside the shell;
# certutil (libnss3-tools) gives Chromium's fresh profiles the test authority.
bench_pkgs=(surf epiphany-browser chromium libnss3-tools)

want=("${build_pkgs[@]}" "${sandbox_pkgs[@]}" "${spelling_pkgs[@]}")
for opt in "$@"; do
  case "$opt" in
    --test) want+=("${test_pkgs[@]}") ;;
    --run) want+=("${run_pkgs[@]}") ;;
    --package) want+=("${package_pkgs[@]}") ;;
    --windows) want+=("${windows_pkgs[@]}") ;;
    --fuzz) want+=("${fuzz_pkgs[@]}") ;;
    --bench) want+=("${bench_pkgs[@]}") ;;
    *) echo "usage: $0 [--run] [--test] [--package] [--windows] [--fuzz] [--bench]" >&2; exit 2 ;;
  esac
done

# TypeScript comes from npm, which Debian ships apart from nodejs; a node that brings its own
# npm needs nothing more.
if [[ " ${want[*]} " == *" nodejs "* ]] && ! command -v npm >/dev/null; then
  want+=(npm)
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# The package lists are read again only when they do not know a wanted package yet or the
# install fails on them (a fresh machine has none; old ones name files the mirror has dropped).
lists_know_all() {
  local p
  for p in "$@"; do
    apt-cache policy "$p" 2>/dev/null | grep -q '^  Candidate: [^(]' || return 1
  done
}
apt_install() { $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
if ! lists_know_all "${missing[@]}" || ! apt_install; then
  $sudo apt-get update -qq
  apt_install
fi
