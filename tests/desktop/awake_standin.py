"""A stand-in for a session service that keeps the screen awake:
org.freedesktop.PowerManagement (xfce4-power-manager), org.xfce.ScreenSaver
(xfce4-screensaver) or org.freedesktop.ScreenSaver, with their Inhibit,
UnInhibit and HasInhibit. Like the real ones it drops the inhibits of a
caller that leaves the bus. It records every call with the caller's unique
name and process id, and tells them on org.tarvelin.StandIn at
/org/tarvelin/StandIn: Held() lists the inhibits held now, Calls() every
call. It writes "ready" on standard output once it owns the name.

    /usr/bin/python3 awake_standin.py org.freedesktop.PowerManagement
    /usr/bin/python3 awake_standin.py --error org.xfce.ScreenSaver
    /usr/bin/python3 awake_standin.py --silent org.freedesktop.ScreenSaver
    /usr/bin/python3 awake_standin.py --wrong-type org.freedesktop.PowerManagement

An answer that comes late is a stand-in stopped (SIGSTOP) while it is asked
and continued (SIGCONT) after the caller's limit, as a busy service is.
"""

import argparse
import signal
import sys

from gi.repository import Gio, GLib

SERVICES = {
    "org.freedesktop.PowerManagement": ("/org/freedesktop/PowerManagement/Inhibit",
                                        "org.freedesktop.PowerManagement.Inhibit"),
    "org.xfce.ScreenSaver": ("/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"),
    "org.freedesktop.ScreenSaver": ("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"),
}

SERVICE_XML = """<node><interface name="%s">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="%s" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
  <method name="HasInhibit"><arg type="b" direction="out"/></method>
</interface></node>"""

TEST_XML = """<node><interface name="org.tarvelin.StandIn">
  <method name="Held"><arg type="a(ususs)" direction="out"/></method>
  <method name="Calls"><arg type="as" direction="out"/></method>
</interface></node>"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("service", choices=sorted(SERVICES))
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--error", action="store_true", help="Inhibit answers with an error")
    mode.add_argument("--silent", action="store_true", help="Inhibit never answers")
    mode.add_argument("--wrong-type", action="store_true", help="Inhibit answers with a cookie of the wrong type")
    args = parser.parse_args()
    path, interface = SERVICES[args.service]

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    held = {}       # cookie -> (caller, pid, application, reason)
    calls = []
    unanswered = []  # kept, so that they are never answered
    cookies = iter(range(1, 1 << 31))

    def pid_of(caller):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                              GLib.Variant("(s)", (caller,)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    def on_service(connection, caller, _path, _interface, method, params, invocation):
        pid = pid_of(caller)
        if method == "Inhibit":
            application, reason = params.unpack()
            calls.append("Inhibit %s %d %s %s" % (caller, pid, application, reason))
            if args.silent:
                unanswered.append(invocation)
                return
            if args.error:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                             "Inhibits are not allowed here")
                return
            cookie = next(cookies)
            if args.wrong_type:
                invocation.return_value(GLib.Variant("(s)", (str(cookie),)))
                return
            held[cookie] = (caller, pid, application, reason)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "UnInhibit":
            (cookie,) = params.unpack()
            calls.append("UnInhibit %s %d %d" % (caller, pid, cookie))
            if held.get(cookie, (None,))[0] != caller:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                             "No inhibit %d of %s" % (cookie, caller))
                return
            del held[cookie]
            invocation.return_value(None)
        else:
            invocation.return_value(GLib.Variant("(b)", (bool(held),)))

    def on_test(connection, caller, _path, _interface, method, params, invocation):
        if method == "Held":
            invocation.return_value(GLib.Variant(
                "(a(ususs))", ([(c,) + held[c] for c in sorted(held)],)))
        else:
            invocation.return_value(GLib.Variant("(as)", (calls,)))

    def on_owner_changed(_connection, _sender, _path, _interface, _signal, params):
        name, _old, new = params.unpack()
        if name.startswith(":") and not new:
            gone = [c for c, h in held.items() if h[0] == name]
            for c in gone:
                del held[c]
            if gone:
                calls.append("Dropped %s" % name)

    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, on_owner_changed)
    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(
        SERVICE_XML % (interface, "s" if args.wrong_type else "u")).interfaces[0],
                        on_service)
    bus.register_object("/org/tarvelin/StandIn", Gio.DBusNodeInfo.new_for_xml(TEST_XML).interfaces[0],
                        on_test)

    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        sys.exit("%s has another owner" % args.service)

    Gio.bus_own_name_on_connection(bus, args.service, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
