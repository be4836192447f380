"""Reads (or acts on) the accessibility tree of one process over AT-SPI.

Run with the Debian python3 that has python3-gi and gir1.2-atspi-2.0:
    a11y_tree.py PID dump            -> JSON list of nodes in document order
    a11y_tree.py PID press NAME      -> performs the first action of the push button or the
                                        showing menu item NAME
    a11y_tree.py PID box NAME        -> [x, y, width, height] of the showing push button NAME in
                                        its window, or null
Kept apart from the harness so that the harness itself needs nothing beyond the standard library.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

_MAX_NODES = 5000


def _application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that vanished while we looked
            continue
    return None


def _text(node):
    try:
        text = Atspi.Accessible.get_text_iface(node)
        if text is None:
            return ""
        return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:
        return ""


def _walk(node, depth, out):
    if node is None or len(out) >= _MAX_NODES:
        return
    try:
        states = node.get_state_set()
        entry = {
            "depth": depth,
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "text": _text(node).replace("\ufffc", "").strip(),
            "showing": states.contains(Atspi.StateType.SHOWING),
            "enabled": states.contains(Atspi.StateType.SENSITIVE),
        }
    except Exception:
        return
    out.append((entry, node))
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        _walk(child, depth + 1, out)


def main(argv):
    pid, what = int(argv[1]), argv[2]
    app = _application(pid)
    if app is None:
        print(json.dumps(None))
        return 0
    nodes = []
    _walk(app, 0, nodes)
    if what == "dump":
        print(json.dumps([entry for entry, _ in nodes], ensure_ascii=False))
        return 0
    if what == "press":
        for entry, node in nodes:
            pressable = entry["role"] in ("push button", "button") or (
                entry["role"] in ("menu item", "check menu item") and entry["showing"])
            if pressable and entry["name"] == argv[3]:
                action = Atspi.Accessible.get_action_iface(node)
                if action is not None and Atspi.Action.do_action(action, 0):
                    print(json.dumps(True))
                    return 0
        print(json.dumps(False))
        return 0
    if what == "box":
        for entry, node in nodes:
            if entry["role"] in ("push button", "button") and entry["name"] == argv[3] and entry["showing"]:
                component = Atspi.Accessible.get_component_iface(node)
                if component is None:
                    continue
                r = Atspi.Component.get_extents(component, Atspi.CoordType.WINDOW)
                print(json.dumps([r.x, r.y, r.width, r.height]))
                return 0
        print(json.dumps(None))
        return 0
    print(f"unknown request {what!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
