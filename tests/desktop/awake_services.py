"""What keeps a test desktop's screen awake, as a test sees it: stand-ins for
the session services that hold off the screensaver (awake_standin.py, on the
desktop's session bus), and the X server's own screensaver."""

import os
import signal
import time

from gi.repository import Gio, GLib
from Xlib import X
from Xlib import display as xdisplay

from desktop import wait_for

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "awake_standin.py")
POWER = "org.freedesktop.PowerManagement"
XFCE = "org.xfce.ScreenSaver"
FREEDESKTOP = "org.freedesktop.ScreenSaver"


class StandIn:
    """One service's stand-in, started on desk's session bus; ended with the
    desktop, or at once by stop()."""

    def __init__(self, desk, service, mode=None):
        self.service = service
        self.prog = desk.start_program(["/usr/bin/python3", STANDIN, service] + ([mode] if mode else []),
                                       name=service)
        self.prog.wait_output("ready")
        self._bus = Gio.DBusConnection.new_for_address_sync(
            desk.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def _ask(self, method, reply_type):
        reply = self._bus.call_sync(self.service, "/org/tarvelin/StandIn", "org.tarvelin.StandIn", method,
                                    None, GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]

    def held(self):
        """[(cookie, caller, pid, application, reason)] held now."""
        return [tuple(row) for row in self._ask("Held", "(a(ususs))")]

    def calls(self):
        """Every call it had: "Inhibit CALLER PID APP REASON", "UnInhibit
        CALLER PID COOKIE", "Dropped CALLER" (a caller left the bus)."""
        return list(self._ask("Calls", "(as)"))

    def inhibits_by(self, pid):
        return [call for call in self.calls() if call.startswith("Inhibit ") and call.split()[2] == str(pid)]

    def wait_held_by(self, pid, timeout=15):
        """Waits until it holds exactly one inhibit, of pid; returns it."""
        return wait_for(lambda: [h for h in self.held() if h[2] == pid] == self.held() and len(self.held()) == 1
                        and self.held()[0], timeout,
                        message=lambda: "one inhibit of %d; held %r" % (pid, self.held()))

    def wait_nothing_held(self, timeout=15):
        wait_for(lambda: self.held() == [], timeout, message=lambda: "nothing held; held %r" % (self.held(),))

    def pause(self):
        """Stopped, as a busy or paused service is: what it is asked waits."""
        self.prog.send_signal(signal.SIGSTOP)

    def resume(self):
        """Going again; returns once it has answered what it was asked meanwhile."""
        self.prog.send_signal(signal.SIGCONT)
        self.calls()

    def close(self):
        self.prog.send_signal(signal.SIGCONT)
        self._bus.close_sync(None)


class ScreenSaver:
    """The X server's own screensaver on desk's display, set to come on after
    a second of idleness (on this test X server alone)."""

    def __init__(self, desk):
        self._d = xdisplay.Display(desk.display)
        self._d.set_screen_saver(1, 1, X.PreferBlanking, X.AllowExposures)
        self._d.sync()

    def on(self):
        return self._d.screen().root.screensaver_query_info().state == 1

    def comes_on_within(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.on():
                return True
            time.sleep(0.05)
        return self.on()

    def reset(self):
        self._d.force_screen_saver(X.ScreenSaverReset)
        self._d.sync()

    def close(self):
        self._d.set_screen_saver(0, 0, X.DefaultBlanking, X.DefaultExposures)
        self._d.close()
