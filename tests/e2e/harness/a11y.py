"""What a window shows, read from its accessibility tree (AT-SPI), as a screen reader reads it.

The tree is exact text (no OCR guessing), leaves out hidden elements (the `hidden` attribute),
and needs nothing of the program beyond its normal GTK/WebKit accessibility support.
"""

import json
import os
import subprocess
from dataclasses import dataclass

_HELPER = os.path.join(os.path.dirname(__file__), "a11y_tree.py")
# The helper needs PyGObject, which Debian ships for its own python3 only.
SYSTEM_PYTHON = os.environ.get("QV_E2E_SYSTEM_PYTHON", "/usr/bin/python3")

_TEXT_ROLES = {"heading", "paragraph", "label", "static", "text", "status", "status bar", "section",
               "alert", "link", "list item"}
_BUTTON_ROLES = {"push button", "button"}


@dataclass(frozen=True)
class Document:
    """One web document as the tree shows it: its title, its visible lines and its buttons."""
    title: str
    lines: tuple
    buttons: tuple


class Accessibility:
    def __init__(self, env):
        self._env = env

    def _helper(self, *args):
        res = subprocess.run([SYSTEM_PYTHON, "-B", _HELPER, *map(str, args)], env=self._env,
                             capture_output=True, timeout=30)
        if res.returncode != 0:
            raise RuntimeError("accessibility helper failed: " + res.stderr.decode(errors="replace"))
        return json.loads(res.stdout or b"null")

    def nodes(self, pid):
        """Every node of the process's tree in document order, or None before it has one."""
        return self._helper(pid, "dump")

    def documents(self, pid):
        return documents_of(self.nodes(pid) or [])

    def press(self, pid, button_name):
        """Presses a button, or chooses an item of an open menu, by its accessible name; returns
        False when there is no such button or item."""
        return bool(self._helper(pid, "press", button_name))

    def button_box(self, pid, button_name):
        """Where the showing button of that name lies in its window: (x, y, width, height), or
        None when there is no such button."""
        box = self._helper(pid, "box", button_name)
        return tuple(box) if box else None


def documents_of(nodes):
    docs = []
    i = 0
    while i < len(nodes):
        node = nodes[i]
        if node["role"].startswith("document"):
            depth, lines, buttons = node["depth"], [], []
            i += 1
            while i < len(nodes) and nodes[i]["depth"] > depth:
                n = nodes[i]
                if n["role"] in _BUTTON_ROLES:
                    buttons.append(n["name"])
                elif n["role"] in _TEXT_ROLES and n["text"]:
                    lines.append(n["text"])
                i += 1
            docs.append(Document(node["name"], tuple(lines), tuple(buttons)))
            continue
        i += 1
    return docs
