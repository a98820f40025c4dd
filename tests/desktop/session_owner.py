"""Stands in for a running copy of the program on the session bus: owns its
name and meets each question a later start asks (org.gtk.Actions.DescribeAll,
as GApplication's owner answers it) with the next of the ways given on the
command line, the last one again once they run out:

    answer    an answer, as a copy does
    leave     ends without answering, as a copy that is just ending
    stall     never answers, as a stopped copy
    <name>    that D-Bus error, e.g. org.freedesktop.DBus.Error.AccessDenied

Prints "owner" once it owns the name and "activated" when asked to show
its window."""

import os
import sys

from gi.repository import Gio, GLib

NAME = "org.tarvelin.Tarvelin"
PATH = "/org/tarvelin/Tarvelin"
INTERFACES = Gio.DBusNodeInfo.new_for_xml("""<node>
  <interface name="org.gtk.Actions">
    <method name="DescribeAll"><arg type="a{s(bgav)}" direction="out"/></method>
  </interface>
  <interface name="org.gtk.Application">
    <method name="Activate"><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>""").interfaces

ways = sys.argv[1:] or ["answer"]
stalled = []


def say(line):
    print(line, flush=True)


def called(connection, sender, path, interface, method, parameters, invocation):
    if method == "Activate":
        say("activated")
        invocation.return_value(None)
        return
    way = ways.pop(0) if len(ways) > 1 else ways[0]
    if way == "answer":
        invocation.return_value(GLib.Variant("(a{s(bgav)})", ({},)))
    elif way == "leave":
        os._exit(0)
    elif way == "stall":
        stalled.append(invocation)
    else:
        invocation.return_dbus_error(way, "refused by the stand-in")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for interface in INTERFACES:
        bus.register_object(PATH, interface, called, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   lambda *_: say("owner"), lambda *_: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
