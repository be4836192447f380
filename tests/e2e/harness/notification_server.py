"""A freedesktop notification server for tests, on the session bus of $DBUS_SESSION_BUS_ADDRESS.

Run with the Debian python3 that has python3-gi:
    notification_server.py JOURNAL [--capabilities body-markup,actions]
Owns org.freedesktop.Notifications and writes one JSON line to JOURNAL for every call it gets,
with all its arguments. Notify answers increasing ids from 1 and keeps replaces_id when that
notification is still open. Reads commands from stdin, one JSON object a line:
    {"emit": "ActionInvoked", "id": 3, "action": "default"}
    {"emit": "NotificationClosed", "id": 3, "reason": 2}
Prints "ready" once it owns the name. Kept apart from the harness, which needs only the
standard library.
"""

import argparse
import json
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
REASON_CLOSED_BY_CALL = 3


def hint_value(name, variant):
    if name in ("image-data", "image_data", "icon_data"):
        w, h, rowstride, alpha, bits, channels = (variant.get_child_value(i).unpack() for i in range(6))
        data = variant.get_child_value(6).get_data_as_bytes().get_data()
        return {"width": w, "height": h, "rowstride": rowstride, "has_alpha": alpha,
                "bits_per_sample": bits, "channels": channels, "bytes": len(data),
                "opaque_pixels": sum(1 for a in data[3::4] if a)}
    return variant.unpack()


class Server:
    def __init__(self, journal, capabilities):
        self.journal = open(journal, "a", encoding="utf-8")
        self.capabilities = capabilities
        self.next_id = 1
        self.open = set()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
        self.bus.register_object(PATH, info, self.on_call, None, None)

    def record(self, entry):
        self.journal.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.journal.flush()

    def on_call(self, _bus, sender, _path, _interface, method, params, invocation):
        started = time.perf_counter()
        entry = {"method": method, "sender": sender}
        if method == "GetCapabilities":
            reply = GLib.Variant("(as)", (self.capabilities,))
        elif method == "GetServerInformation":
            reply = GLib.Variant("(ssss)", ("quorvane-e2e", "test", "1", "1.2"))
        elif method == "Notify":
            # Each argument on its own: unpacking an image's bytes one by one takes a while.
            app_name, replaces_id, app_icon, summary, body, actions = (
                params.get_child_value(i).unpack() for i in range(6))
            timeout = params.get_child_value(7).unpack()
            hints_variant = params.get_child_value(6)
            hints = {}
            for i in range(hints_variant.n_children()):
                item = hints_variant.get_child_value(i)
                key = item.get_child_value(0).get_string()
                hints[key] = hint_value(key, item.get_child_value(1).get_variant())
            if replaces_id and replaces_id in self.open:
                nid = replaces_id
            else:
                nid = self.next_id
                self.next_id += 1
            self.open.add(nid)
            entry.update(app_name=app_name, replaces_id=replaces_id, app_icon=app_icon,
                         summary=summary, body=body, actions=list(actions), hints=hints,
                         expire_timeout=timeout, id=nid)
            reply = GLib.Variant("(u)", (nid,))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            entry["id"] = nid
            reply = None
            if nid in self.open:
                self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, REASON_CLOSED_BY_CALL)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        entry["handler_us"] = round((time.perf_counter() - started) * 1e6)
        self.record(entry)
        invocation.return_value(reply)

    def emit(self, signal, params):
        if signal == "NotificationClosed":
            self.open.discard(params.get_child_value(0).get_uint32())
        self.bus.emit_signal(None, PATH, NAME, signal, params)
        self.bus.flush_sync(None)

    def on_command(self, channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        command = json.loads(line)
        if command["emit"] == "ActionInvoked":
            self.emit("ActionInvoked", GLib.Variant("(us)", (command["id"], command["action"])))
        elif command["emit"] == "NotificationClosed":
            self.emit("NotificationClosed", GLib.Variant("(uu)", (command["id"], command.get("reason", 2))))
        print("done", flush=True)
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("journal")
    parser.add_argument("--capabilities", default="body-markup,actions")
    args = parser.parse_args()
    server = Server(args.journal, [c for c in args.capabilities.split(",") if c])

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("lost the name", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(server.bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      server.on_command)
    loop.run()


loop = GLib.MainLoop()

if __name__ == "__main__":
    main()
