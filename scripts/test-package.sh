#!/usr/bin/env bash
# Installs the Debian package on a fresh minimal Debian 12 and proves it there (root):
#   scripts/test-package.sh [PACKAGE.deb]     (default: dist/quorvane-portal_*.deb, made by
#                                              scripts/package.sh when there is none)
# 1. A minimal Debian 12 tree (debootstrap --variant=minbase), kept as a tarball in
#    $QV_CHROOT_CACHE (default /var/cache/quorvane-test-chroot) and made again when missing;
#    every run unpacks a fresh copy and deletes it at the end.
# 2. `apt-get install ./quorvane-portal_*.deb` there, without recommended packages: the package's
#    own Depends must bring every library the program links to.
# 3. The program starts under Xvfb in the tree (/proc, /dev, /sys and a private /tmp bound in):
#    its window appears, named "Кворвейн" and of the identifier's class, and the browser engine's
#    web process runs inside the engine's sandbox (namespaces of its own), which the package's
#    Depends (bubblewrap, xdg-dbus-proxy) make possible.
# 4. `apt-get remove --purge` leaves no file of the package behind.
# Needs the network (Debian's archive). Each phase prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "test-package.sh: needs root (chroot, mounts)" >&2; exit 2; }
cache_dir=${QV_CHROOT_CACHE:-/var/cache/quorvane-test-chroot}
mirror=${QV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
tarball="$cache_dir/$suite-minbase.tar"

if [ $# -ge 1 ]; then
  deb=$(realpath "$1")
else
  shopt -s nullglob
  debs=(dist/quorvane-portal_*.deb)
  if [ ${#debs[@]} -eq 0 ]; then
    scripts/package.sh
    debs=(dist/quorvane-portal_*.deb)
  fi
  deb=$(realpath "${debs[0]}")
fi
identifier=$(dpkg-deb -I "$deb" >/dev/null && dpkg-deb --fsys-tarfile "$deb" \
  | tar -t | sed -n 's|^\./usr/share/applications/\(.*\)\.desktop$|\1|p' | head -n1)
[ -n "$identifier" ] || { echo "no desktop entry in $deb" >&2; exit 1; }
echo "package: $deb (identifier $identifier)"

scripts/install-deps.sh --package

phase_start=$SECONDS
phase_name=""
phase() {
  [ -z "$phase_name" ] || echo "   ($phase_name: $((SECONDS - phase_start)) s)"
  phase_name=$1
  phase_start=$SECONDS
  echo "== $1"
}

root=""
app_pid=""
xvfb_pid=""
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  sleep 1
  if [ -n "$root" ]; then
    # Whatever still runs from the tree (helpers of the program) ends with it.
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for m in tmp sys dev proc; do
      mountpoint -q "$root/$m" && umount -R -l "$root/$m"
    done
    mountpoint -q "$root" && umount -l "$root"
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

phase "minimal Debian 12 tree"
if [ ! -s "$tarball" ]; then
  echo "no cached tree at $tarball: debootstrap (takes a few minutes)"
  mkdir -p "$cache_dir"
  fresh=$(mktemp -d /var/tmp/quorvane-debootstrap.XXXXXX)
  debootstrap --variant=minbase "$suite" "$fresh" "$mirror"
  tar -C "$fresh" -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$fresh"
fi
root=$(mktemp -d /var/tmp/quorvane-chroot.XXXXXX)
tar -C "$root" -xf "$tarball"
cat >"$root/etc/apt/sources.list" <<EOF_SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
EOF_SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The tree's root must be a mount point, or the sandbox cannot make it its own root (pivot_root).
mount --bind "$root" "$root"
mount --bind /proc "$root/proc"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

phase "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/root/"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "./root/$(basename "$deb")" >/dev/null
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' quorvane-portal
mapfile -t owned < <(in_root dpkg -L quorvane-portal)
missing_libs=$(in_root ldd /usr/bin/quorvane-portal | grep 'not found' || true)
[ -z "$missing_libs" ] || { echo "libraries missing after install:"; echo "$missing_libs"; exit 1; }
[ -f "$root/usr/share/applications/$identifier.desktop" ] || { echo "no desktop entry installed"; exit 1; }

phase "tools to watch the program (xvfb, xdotool, x11-utils, dbus)"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-utils dbus >/dev/null

phase "start under Xvfb"
numfile="$root/tmp/display"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin Xvfb -displayfd 3 -screen 0 1280x1024x24 \
  -nolisten tcp 3>"$numfile" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
display=":$(head -n1 "$numfile")"
mkdir -p "$root/tmp/runtime" && chmod 700 "$root/tmp/runtime"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" \
  XDG_RUNTIME_DIR=/tmp/runtime dbus-run-session -- quorvane-portal >"$root/tmp/app.log" 2>&1 &
app_pid=$!

x() { in_root env DISPLAY="$display" "$@"; }
window=""
for _ in $(seq 120); do
  window=$(x xdotool search --name "Кворвейн" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "no window named Кворвейн appeared; the program said:"; cat "$root/tmp/app.log"; exit 1
fi
echo "window $window: $(x xprop -id "$window" _NET_WM_NAME WM_CLASS | tr '\n' ' ')"
x xprop -id "$window" WM_CLASS | grep -q "\"$identifier\", \"$identifier\"" \
  || { echo "the window's class is not \"$identifier\""; exit 1; }

# The browser engine's web process, started by the program (directly or through its sandbox).
descendants() {
  local p
  for p in $(ps -o pid= --ppid "$1"); do echo "$p"; descendants "$p"; done
}
web=""
for _ in $(seq 60); do
  for p in $(descendants "$app_pid"); do
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in WebKitWebProces*) web=$p ;; esac
  done
  [ -n "$web" ] && break
  sleep 0.5
done
[ -n "$web" ] || { echo "no web process runs under the program"; cat "$root/tmp/app.log"; exit 1; }
echo "web process: pid $web"
program=""
for p in $(descendants "$app_pid"); do
  [ "$(cat "/proc/$p/comm" 2>/dev/null)" = quorvane-portal ] && program=$p
done
for ns in mnt pid net; do
  [ "$(readlink "/proc/$web/ns/$ns")" != "$(readlink "/proc/$program/ns/$ns")" ] \
    || { echo "the web process shares the program's $ns namespace: it runs unsandboxed"; exit 1; }
done
echo "web process sandboxed: namespaces of its own (mnt, pid, net)"
[ -d "$root/root/.local/share/$identifier/webview-profile" ] \
  || { echo "no profile folder ~/.local/share/$identifier/webview-profile"; exit 1; }

phase "close the window"
x xdotool windowclose "$window" 2>/dev/null || kill "$app_pid"
for _ in $(seq 40); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.25; done
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

phase "apt-get remove --purge"
in_root apt-get remove --purge -y -qq quorvane-portal >/dev/null
if in_root dpkg-query -W -f='${Status}\n' quorvane-portal 2>/dev/null | grep -qv '^unknown\|not-installed'; then
  echo "quorvane-portal is still known to dpkg: $(in_root dpkg-query -W -f='${Status}' quorvane-portal)"
  exit 1
fi
left=()
for f in "${owned[@]}"; do
  [ -e "$root$f" ] || [ -L "$root$f" ] || continue
  # A folder stays when another package owns it too (/usr/bin, the icon theme's folders).
  if [ -d "$root$f" ] && in_root dpkg -S "$f" >/dev/null 2>&1; then continue; fi
  [ -d "$root$f" ] && [ "$f" = "/." ] && continue
  left+=("$f")
done
if [ ${#left[@]} -ne 0 ]; then
  echo "left behind after purge: ${left[*]}"
  exit 1
fi
phase "done"
echo "the package installs, starts and purges cleanly on a fresh Debian 12 ($SECONDS s in all)"
