#!/usr/bin/env bash
# Checks a built Debian package of the shell without installing it:
#   check-package.sh [--identifier ID] [--write-installer-kind TOOL] [--hardened] PACKAGE.deb
# lintian (errors and warnings fail; the package's own overrides say why each is acceptable),
# desktop-file-validate, appstreamcli validate, the files and names desktop integration needs,
# the Depends computed from the program, and the installer kind written into the program. With
# --hardened (a program built with Debian's hardening flags, as the package's is), lintian's
# hardening-no-* tags fail too.
set -euo pipefail

identifier=ru.quorvane.portal.desktop
kind_tool=""
hardened=""
while [ $# -gt 1 ]; do
  case "$1" in
    --hardened) hardened=1; shift ;;
    --identifier) identifier=$2; shift 2 ;;
    --write-installer-kind) kind_tool=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--identifier ID] [--write-installer-kind TOOL] [--hardened] PACKAGE.deb" >&2; exit 2; }
deb=$1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
field() { dpkg-deb -f "$deb" "$1"; }

step "lintian"
# --fail-on: warnings count as failures as well as errors; info tags are shown, not failed.
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" \
    | tee "$work/lintian.txt"; then
  fail "lintian reports errors or warnings"
fi
# The package's program is built with Debian's hardening flags (cmake/Hardening.cmake); these
# information tags would say that the flags were lost on the way.
if [ -n "$hardened" ]; then
  for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie; do
    ! grep -q " $tag" "$work/lintian.txt" || fail "lintian: $tag (built without Debian's hardening flags)"
  done
fi

desktop="$work/root/usr/share/applications/$identifier.desktop"
metainfo="$work/root/usr/share/metainfo/$identifier.metainfo.xml"

step "desktop-file-validate"
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate has remarks"; }
else
  fail "no desktop entry $identifier.desktop"
fi

step "appstreamcli validate"
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
else
  fail "no metainfo $identifier.metainfo.xml"
fi

step "names and files"
# The desktop entry, its icon, the window class and the AppStream component all carry the
# identifier; a mismatch breaks launchers, taskbar grouping or notifications' desktop-entry hint.
entry() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
if [ -f "$desktop" ]; then
  [ "$(entry Exec)" = quorvane-portal ] || fail "Exec is '$(entry Exec)'"
  [ "$(entry Icon)" = "$identifier" ] || fail "Icon is '$(entry Icon)', not the identifier"
  [ "$(entry StartupWMClass)" = "$identifier" ] || fail "StartupWMClass is not the identifier"
  [ -n "$(entry Categories)" ] || fail "no Categories"
fi
for f in usr/bin/quorvane-portal \
         "usr/share/icons/hicolor/32x32/apps/$identifier.png" \
         "usr/share/icons/hicolor/128x128/apps/$identifier.png" \
         "usr/share/icons/hicolor/128x128@2/apps/$identifier.png" \
         "usr/share/icons/hicolor/scalable/apps/$identifier.svg" \
         usr/share/doc/quorvane-portal/copyright usr/share/doc/quorvane-portal/changelog.gz \
         usr/share/man/man1/quorvane-portal.1.gz; do
  [ -f "$work/root/$f" ] || fail "missing /$f"
done
# Each PNG holds the size its folder names (128x128@2 is 256 pixels).
for pair in 32x32:32 128x128:128 128x128@2:256; do
  dir=${pair%%:*} px=${pair##*:}
  png="$work/root/usr/share/icons/hicolor/$dir/apps/$identifier.png"
  [ -f "$png" ] && ! file "$png" | grep -q "$px x $px" && fail "$dir icon is not $px x $px: $(file -b "$png")"
done
if [ -f "$metainfo" ]; then
  grep -q "<id>$identifier</id>" "$metainfo" || fail "metainfo id is not the identifier"
  grep -q "<launchable type=\"desktop-id\">$identifier.desktop</launchable>" "$metainfo" \
    || fail "metainfo launchable is not the desktop entry"
  grep -q "<release version=\"$(field Version)\"" "$metainfo" \
    || fail "metainfo has no release of the package's version $(field Version)"
fi

step "control fields"
depends=$(field Depends)
echo "Depends: $depends"
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 bubblewrap xdg-dbus-proxy hunspell-ru hunspell-en-us; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
echo "Maintainer: $(field Maintainer)"

if [ -n "$kind_tool" ]; then
  step "installer kind"
  kind=$("$kind_tool" "$work/root/usr/bin/quorvane-portal") || fail "cannot read the installer kind"
  [ "$kind" = deb ] || fail "the packaged program's installer kind is '$kind', not 'deb'"
  echo "installer kind: $kind"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "all checks passed for $deb"
