"""Looking at and acting on X11 windows the way a user and a window manager would."""

import ctypes
import re
import subprocess


class X11:
    def __init__(self, display, env):
        self.display = display
        self._env = env

    def _run(self, *cmd, check=True):
        res = subprocess.run(cmd, env=self._env, capture_output=True, timeout=20)
        if check and res.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed: {res.stderr.decode(errors='replace').strip()}")
        return res.stdout.decode("utf-8", "replace")

    # --- finding windows ---

    def visible_windows(self, pid):
        """Mapped top-level windows whose _NET_WM_PID is pid."""
        out = self._run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def windows_of_class(self, name):
        """Mapped top-level windows whose WM_CLASS names `name`: other programs' windows."""
        out = self._run("xdotool", "search", "--onlyvisible", "--class", name, check=False)
        return [int(w) for w in out.split()]

    # --- properties ---

    def prop(self, window, name):
        """One property's value as xprop prints it, without the name; None when it is not set."""
        out = self._run("xprop", "-id", str(window), "-notype", name)
        if "not found" in out or "no such atom" in out:
            return None
        return out.split("=", 1)[1].strip() if "=" in out else out.strip()

    def title(self, window):
        value = self.prop(window, "_NET_WM_NAME")
        return _unquote(value) if value is not None else None

    def normal_hints(self, window):
        """WM_NORMAL_HINTS as a dict: 'program specified minimum size' -> (1024, 640), ..."""
        out = self._run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        hints = {}
        for m in re.finditer(r"^\s*(.+?):\s*(\d+) by (\d+)\s*$", out, re.M):
            hints[m.group(1).strip()] = (int(m.group(2)), int(m.group(3)))
        return hints

    def wm_name(self, window):
        """WM_NAME as xprop decodes it (the ICCCM title, which older tools read)."""
        value = self.prop(window, "WM_NAME")
        return _unquote(value) if value is not None else None

    def is_minimized(self, window):
        """Whether the window manager has iconified the window (ICCCM WM_STATE)."""
        return "Iconic" in self._run("xprop", "-id", str(window), "WM_STATE")

    def active_window(self):
        """The window the window manager calls active, or None."""
        out = self._run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def size(self, window):
        out = self._run("xwininfo", "-id", str(window))
        return (int(re.search(r"Width:\s*(\d+)", out).group(1)),
                int(re.search(r"Height:\s*(\d+)", out).group(1)))

    def icons(self, window):
        """_NET_WM_ICON as a list of (width, height, [ARGB pixel, ...]); [] when unset."""
        out = self._run("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                        "=$0+\n", "_NET_WM_ICON")
        if "=" not in out:
            return []
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
        icons = []
        while len(values) >= 2:
            w, h = values[0], values[1]
            icons.append((w, h, values[2:2 + w * h]))
            values = values[2 + w * h:]
        return icons

    # --- acting ---

    def resize(self, window, width, height):
        self._run("xdotool", "windowsize", str(window), str(width), str(height))

    def focus(self, window):
        """Gives the window the keyboard focus (there is no window manager to activate it)."""
        self._run("xdotool", "windowfocus", "--sync", str(window))

    def move(self, window, x, y):
        self._run("xdotool", "windowmove", "--sync", str(window), str(x), str(y))

    def activate(self, window):
        """Activates the window through the window manager (needs one), as a user's click would."""
        self._run("xdotool", "windowactivate", "--sync", str(window))

    def minimize(self, window):
        """Asks the window manager (needs one) to minimise the window, and waits until it has."""
        self._run("xdotool", "windowminimize", "--sync", str(window))

    def set_title(self, window, text):
        """Overwrites the window's title from outside, behind the program's back."""
        self._run("xprop", "-id", str(window), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", text)
        self._run("xprop", "-id", str(window), "-f", "WM_NAME", "8s", "-set", "WM_NAME", text)

    def key(self, window, *keys):
        self._run("xdotool", "key", "--window", str(window), *keys)

    def type_keys(self, *keys):
        """Presses keys as the keyboard would (XTEST), for whichever window has the focus."""
        self._run("xdotool", "key", *keys)

    def type_text(self, text):
        """Types `text` as the keyboard would, for whichever window has the focus."""
        self._run("xdotool", "type", "--delay", "20", text)

    def click(self, window, x, y, button=1, modifiers=()):
        """Clicks at (x, y) inside the window, as a user's pointer would, holding `modifiers`
        (xdotool key names such as "ctrl") down meanwhile."""
        held = [a for m in modifiers for a in ("keydown", m)]
        released = [a for m in modifiers for a in ("keyup", m)]
        self._run("xdotool", "mousemove", "--window", str(window), str(x), str(y), *held,
                  "click", str(button), *released)

    def close(self, window):
        """Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
        _send_delete_window(self.display, window)

    def screenshot(self, path):
        self._run("import", "-display", self.display, "-window", "root", path)


def _unquote(value):
    """Turns xprop's quoted string (with C escapes for bytes) back into text."""
    if not (value.startswith('"') and value.endswith('"')):
        return value
    raw = value[1:-1]
    data = bytearray()
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == "\\" and i + 1 < len(raw):
            nxt = raw[i + 1]
            octal = re.match(r"[0-7]{1,3}", raw[i + 1:])
            if octal:
                data.append(int(octal.group(0), 8))
                i += 1 + len(octal.group(0))
                continue
            data += nxt.encode()
            i += 2
            continue
        data += c.encode("utf-8")
        i += 1
    return data.decode("utf-8", "replace")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _send_delete_window(display, window):
    # xdotool of this Debian release has no command for this, and there is no window manager.
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_Event)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        ev = _Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
            raise RuntimeError("XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)
