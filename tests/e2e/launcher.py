#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a desktop launcher does, through GIO, and what it listens for.

launcher.py listen <file>
    Prints every X11 startup notification message sent to the root window ("new: ...",
    "remove: ID=...") to <file>, one per line, as a launcher's feedback sees them.
launcher.py launch <desktop file> <action or -> <startup id>
    Launches the desktop entry (its action, or the entry itself for "-") with
    Gio.DesktopAppInfo and a launch context that, as GDK's does, sends the "new:" message of
    the startup id and hands the id to the launch: in DESKTOP_STARTUP_ID for an Exec line,
    in the platform data for an entry that is DBusActivatable.
"""
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.protocol import event  # noqa: E402


def send_startup_message(disp, message):
    root = disp.screen().root
    begin = disp.intern_atom("_NET_STARTUP_INFO_BEGIN")
    more = disp.intern_atom("_NET_STARTUP_INFO")
    data = message.encode() + b"\0"
    for offset in range(0, len(data), 20):
        piece = data[offset:offset + 20].ljust(20, b"\0")
        ev = event.ClientMessage(window=root, client_type=begin if offset == 0 else more,
                                 data=(8, piece))
        root.send_event(ev, event_mask=X.PropertyChangeMask)
    disp.flush()


def listen(path):
    disp = display.Display()
    root = disp.screen().root
    root.change_attributes(event_mask=X.PropertyChangeMask)
    begin = disp.intern_atom("_NET_STARTUP_INFO_BEGIN")
    more = disp.intern_atom("_NET_STARTUP_INFO")
    disp.sync()
    with open(path, "a", buffering=1, encoding="utf-8") as out:
        out.write("listening\n")
        pending = {}
        while True:
            ev = disp.next_event()
            if ev.type != X.ClientMessage or ev.client_type not in (begin, more):
                continue
            sender = ev.window.id
            if ev.client_type == begin:
                pending[sender] = b""
            elif sender not in pending:
                continue
            pending[sender] += bytes(ev.data[1])
            if b"\0" in pending[sender]:
                out.write(pending.pop(sender).split(b"\0")[0].decode("utf-8", "replace") + "\n")


class LaunchContext(Gio.AppLaunchContext):
    def __init__(self, startup_id):
        super().__init__()
        self.startup_id = startup_id

    def do_get_startup_notify_id(self, info, files):
        disp = display.Display()
        send_startup_message(disp, 'new: ID=%s NAME="%s" SCREEN=0' % (self.startup_id,
                                                                     info.get_name()))
        disp.close()
        return self.startup_id

    def do_launch_failed(self, startup_id):
        print("launch failed: %s" % startup_id, file=sys.stderr)


def launch(path, action, startup_id):
    info = Gio.DesktopAppInfo.new_from_filename(path)
    if info is None:
        sys.exit("not a desktop entry: %s" % path)
    context = LaunchContext(startup_id)
    if action == "-":
        info.launch([], context)
    else:
        info.launch_action(action, context)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.flush_sync(None)
    if info.get_boolean("DBusActivatable"):
        # A launch over the bus is a call without a reply handler, and the bus drops a call
        # whose sender is gone before the program it starts takes the name. A desktop's
        # launcher lives on; this one waits until the call is delivered: the name owned,
        # then a ping to it, which the bus delivers after the launch's call.
        deadline = time.monotonic() + 60
        while not owned(bus, info.get_id()[:-len(".desktop")]):
            if time.monotonic() > deadline:
                sys.exit("nothing took the bus name of %s" % info.get_id())
            time.sleep(0.05)
        bus.call_sync(info.get_id()[:-len(".desktop")], "/", "org.freedesktop.DBus.Peer", "Ping",
                      None, None, Gio.DBusCallFlags.NONE, 60000, None)


def owned(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                          Gio.DBusCallFlags.NONE, 60000, None)
    return reply.unpack()[0]


def main():
    if sys.argv[1:2] == ["listen"] and len(sys.argv) == 3:
        listen(sys.argv[2])
    elif sys.argv[1:2] == ["launch"] and len(sys.argv) == 5:
        launch(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main()
    except GLib.Error as error:
        sys.exit("GIO: %s" % error.message)
