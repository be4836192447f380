"""A desktop session for one test: an X server, a session bus, XDG folders, a URL recorder.

Everything lives under one temporary folder and dies with the test.
"""

import os
import select
import subprocess
import textwrap

from .waiting import wait_until

RECORDER_SCHEMES = ("http", "https", "mailto", "tel")
RECORDER_ID = "quorvane-e2e-recorder.desktop"
NOTIFICATIONS_NAME = "org.freedesktop.Notifications"
SYSTEM_SERVICE_DIRS = ("/usr/share/dbus-1/services", "/usr/local/share/dbus-1/services")
# The desktop's package installer: records the path of every package file it is asked to open.
PACKAGE_TYPE = "application/vnd.debian.binary-package"
PACKAGE_RECORDER_ID = "quorvane-e2e-package-recorder.desktop"
# The engine's drawing switches the shell may set for itself.
DRAWING_SWITCHES = ("WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                    "WEBKIT_WEB_RENDER_DEVICE_FILE")


class Session:
    def __init__(self, root, framebuffer_dir=None):
        """framebuffer_dir, when given, is where the X server keeps its screen as a file (an XWD
        image it draws into through a shared mapping), for a watcher that reads the pixels without
        asking the server."""
        self.root = root
        self.framebuffer_dir = framebuffer_dir
        self.home = self._dir("home")
        self.data_home = self._dir("home/.local/share")
        self.config_home = self._dir("home/.config")
        self.cache_home = self._dir("home/.cache")
        self.runtime_dir = self._dir("runtime", mode=0o700)
        self.downloads_dir = self._dir("home/Downloads")
        self.opened_log = os.path.join(root, "opened-urls")
        self.opened_files_log = os.path.join(root, "opened-files")
        self._procs = []
        self._logs = []
        self.display = None
        self.bus_address = None

    def _dir(self, rel, mode=0o755):
        path = os.path.join(self.root, rel)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def env(self):
        """The whole environment of a program started in this session (nothing leaks in)."""
        return {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"),
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            # No dconf daemon in a test session; settings stay in memory.
            "GSETTINGS_BACKEND": "memory",
        }

    def start(self):
        self._start_x()
        self._start_bus()
        self._install_recorder()
        self._set_user_dirs()

    def _start_x(self):
        # -displayfd takes the first display whose socket is free; in this namespace's own
        # socket folder that is always :0, and it leaves no lock file in the shared /tmp.
        read_fd, write_fd = os.pipe()
        log = self._log("xvfb.log")
        framebuffer = ["-fbdir", self.framebuffer_dir] if self.framebuffer_dir else []
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             "-noreset", *framebuffer], pass_fds=(write_fd,), stdout=log, stderr=log,
            stdin=subprocess.DEVNULL)
        self._procs.append(proc)
        os.close(write_fd)
        number = _read_line(read_fd, timeout=30, what="Xvfb to report its display")
        self.display = f":{number}"

    def start_window_manager(self):
        """Starts a window manager, for tests that activate, minimise or restore windows.

        Not part of every session: without one, windows keep exactly the geometry and focus the
        program gives them, which most tests want.
        """
        log = self._log("openbox.log")
        env = self.env()
        proc = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL)
        self._procs.append(proc)

        def managing():
            if proc.poll() is not None:
                raise RuntimeError(f"openbox ended (status {proc.returncode}); see {log.name}")
            # A window manager announces itself on the root window once it manages the screen.
            res = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True, timeout=10)
            return "window id" in res.stdout
        wait_until(managing, 30, "the window manager to manage the screen")

    @property
    def framebuffer(self):
        """The screen file of the X server (see framebuffer_dir), or None."""
        return os.path.join(self.framebuffer_dir, "Xvfb_screen0") if self.framebuffer_dir else None

    def _start_bus(self):
        read_fd, write_fd = os.pipe()
        log = self._log("dbus.log")
        address = "unix:path=" + os.path.join(self.runtime_dir, "bus")
        proc = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self._bus_config()}", "--nofork", f"--address={address}",
             f"--print-address={write_fd}"], pass_fds=(write_fd,), stdout=log, stderr=log,
            stdin=subprocess.DEVNULL, env=dict(self.env(), DBUS_SESSION_BUS_ADDRESS=""))
        self._procs.append(proc)
        os.close(write_fd)
        self.bus_address = _read_line(read_fd, timeout=30, what="the session bus to report its address")

    def _bus_config(self):
        """A session bus like the system's, except that no notification server starts on demand.

        Installed servers (dunst) would otherwise be started by the first notification; a test
        starts the one it wants. Every other service the system offers (the accessibility bus)
        stays available.
        """
        services = self._dir("dbus-services")
        for folder in SYSTEM_SERVICE_DIRS:
            for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if f"Name={NOTIFICATIONS_NAME}" not in text.split():
                    with open(os.path.join(services, name), "w", encoding="utf-8") as out:
                        out.write(text)
        path = os.path.join(self.root, "session-bus.conf")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(f"""\
                <!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
                 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
                <busconfig>
                  <type>session</type>
                  <keep_umask/>
                  <listen>unix:tmpdir={self.runtime_dir}</listen>
                  <auth>EXTERNAL</auth>
                  <servicedir>{services}</servicedir>
                  <policy context="default">
                    <allow send_destination="*" eavesdrop="true"/>
                    <allow eavesdrop="true"/>
                    <allow own="*"/>
                  </policy>
                </busconfig>
                """))
        return path

    def _log(self, name):
        log = open(os.path.join(self.root, name), "wb")
        self._logs.append(log)
        return log

    def _set_user_dirs(self):
        """The user's folders as xdg-user-dirs writes them: downloads go to ~/Downloads."""
        with open(os.path.join(self.config_home, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def downloads(self):
        """The download folder's entries, recursively, as {relative path: permission bits}."""
        found = {}
        for folder, _, names in os.walk(self.downloads_dir):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.downloads_dir)] = os.lstat(path).st_mode & 0o7777
        return found

    def stray_files(self, known=(".local", ".config", ".cache", "Downloads")):
        """Files in the home folder outside the folders a session and the program keep."""
        found = []
        for folder, dirs, names in os.walk(self.home):
            if folder == self.home:
                dirs[:] = [d for d in dirs if d not in known]
            found += [os.path.relpath(os.path.join(folder, n), self.home) for n in names]
        return found

    def _install_recorder(self):
        """Makes recording scripts the system handlers of web, mail and telephone links and of
        package files."""
        apps = self._dir("home/.local/share/applications")
        self._write_recorder(apps, RECORDER_ID, "URL recorder", "%u", self.opened_log,
                             [f"x-scheme-handler/{s}" for s in RECORDER_SCHEMES])
        self._write_recorder(apps, PACKAGE_RECORDER_ID, "Package recorder", "%f",
                             self.opened_files_log, [PACKAGE_TYPE])
        with open(os.path.join(self.config_home, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\n")
            for s in RECORDER_SCHEMES:
                f.write(f"x-scheme-handler/{s}={RECORDER_ID}\n")
            f.write(f"{PACKAGE_TYPE}={PACKAGE_RECORDER_ID}\n")

    def _write_recorder(self, apps, desktop_id, name, field_code, log, mime_types):
        """A desktop entry whose program appends its argument, NUL-terminated, to `log`."""
        script = os.path.join(self.root, desktop_id.removesuffix(".desktop"))
        with open(script, "w", encoding="utf-8") as f:
            # Also what it inherited of the engine's drawing switches, which are the shell's own
            # business and not the business of the programs it starts.
            inherited = ",".join("${%s-unset}" % name for name in DRAWING_SWITCHES)
            f.write(f'#!/bin/sh\nprintf \'%s\\0\' "$1" >> "{log}"\n'
                    f'printf \'%s\\0\' "{inherited}" >> "{log}.switch"\n')
        os.chmod(script, 0o755)
        with open(os.path.join(apps, desktop_id), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(f"""\
                [Desktop Entry]
                Type=Application
                Name={name}
                Exec={script} {field_code}
                MimeType={";".join(mime_types)};
                NoDisplay=true
                Terminal=false
                """))

    @staticmethod
    def _recorded(log):
        try:
            with open(log, "rb") as f:
                data = f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return []
        return [item for item in data.split("\0") if item]

    def opened_urls(self):
        """Every URL the system handler was asked to open, in the order it recorded them."""
        return self._recorded(self.opened_log)

    def opened_urls_switch(self):
        """For each URL recorded, the engine drawing switches the handler inherited, in the order
        of DRAWING_SWITCHES, comma-separated ("unset" for each it did not get)."""
        return self._recorded(self.opened_log + ".switch")

    def opened_files(self):
        """Every file the package recorder was asked to open, in order."""
        return self._recorded(self.opened_files_log)

    def stop(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self._procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)
        self._procs.clear()
        for log in self._logs:
            log.close()
        self._logs.clear()


def _read_line(fd, timeout, what):
    """Reads one line from a pipe a starting server writes to, without waiting forever."""
    buf = b""
    try:
        def ready():
            nonlocal buf
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                chunk = os.read(fd, 256)
                if not chunk:
                    raise RuntimeError(f"pipe closed while waiting for {what}")
                buf += chunk
            return b"\n" in buf and buf.split(b"\n", 1)[0].strip()
        return wait_until(ready, timeout, what, interval=0).decode()
    finally:
        os.close(fd)
