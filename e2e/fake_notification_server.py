"""A stand-in for the desktop's notification server on one message bus, for the end-to-end tests.

Usage: fake_notification_server.py <bus address> <record file> [--silent]

Owns org.freedesktop.Notifications on the bus, answers every Notify call with a fresh id and
appends the call to the record file as one JSON line ({"app_name", "summary", "body"}). With
--silent it records each Notify call and never answers it, like a hung notification server. Prints
"ready" on standard output once the name is owned, and runs until it is terminated.
Needs GLib's introspection bindings (Debian: python3-gi)."""

import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE_XML = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>"""


def main() -> int:
    address, record_path = sys.argv[1], sys.argv[2]
    silent = "--silent" in sys.argv[3:]
    unanswered = []
    loop = GLib.MainLoop()
    next_id = [0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, _replaces, _icon, summary, body, _actions, _hints, _timeout = parameters.unpack()
            with open(record_path, "a", encoding="utf-8") as record:
                record.write(json.dumps({"app_name": app_name, "summary": summary, "body": body}) + "\n")
            if silent:
                unanswered.append(invocation)
                return
            next_id[0] += 1
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("e2e", "quorvel", "1", "1.2")))

    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)

    def on_acquired(*_):
        print("ready", flush=True)

    def on_lost(*_):
        print("name not owned", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                                   on_acquired, on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda *_: loop.quit() or False)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
