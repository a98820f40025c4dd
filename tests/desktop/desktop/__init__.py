"""A headless Xfce desktop for end-to-end tests of a GTK 3 tray program.

A Desktop is Xvfb (1280x1024x24), its own D-Bus session bus, xfwm4 with
compositing on and the Xfce panel's notification area, all running with a
throw-away HOME, so tests never touch the real user's settings.  Use it from unittest:

    from desktop import Desktop, wait_for

    class TrayTest(unittest.TestCase):
        def setUp(self):
            self.desk = Desktop().start()
            self.addCleanup(self.desk.stop)

        def test_click_shows_window(self):
            prog = self.desk.start_program(["/path/to/tarvelin"])
            self.desk.click_tray_icon(self.desk.wait_tray_icon(prog))
            win = self.desk.wait_window("Tarvelin", viewable=True)
            self.assertEqual(self.desk.active_window(), win)
            self.assertIn("Hello", self.desk.a11y.text(prog, role="text"))

Windows are plain X window ids (ints).  Programs get DISPLAY, HOME,
XDG_*_HOME and the bus address from env() (GTK 3 joins AT-SPI by itself), and
write stdout/stderr to files read with Program.output()/errors().

AT-SPI queries (desk.a11y) run pyatspi in a short-lived subprocess with the
desktop's environment: libatspi keeps its first bus connection for the life
of a process, so in-process queries would stay bound to the first Desktop.

Desktop(guest="name") also lets programs run as that local user
(start_program(..., user="name")): its session bus admits every user, the
accessibility bus runs as the guest (it admits its owner and root), and the
temp folder is open for reading.  Tests that need permissions to bite run
their program as the guest, since root writes anywhere.

Desktop(compositor=False) starts xfwm4 with --compositor=off: it composites
nothing, whatever its setting says.

Desktop(session_bus=False, window_manager=False) has no session bus for its
programs: no xfconf, no window manager, no AT-SPI (programs get
NO_AT_BRIDGE=1); test through X and the tray alone. The panel then runs on
a bus of its own that programs are not told of.

Run tests with the system Python, /usr/bin/python3: this package needs
python3-xlib, and the AT-SPI subprocess runs /usr/bin/python3 with pyatspi.
Every wait is bounded and raises WaitTimeout saying what it waited for;
AT-SPI misses raise A11yNotFound, desktop failures DesktopError.  Daemon
logs are in <tmp>/logs (Desktop.log("xfwm4")); set DESKTOP_KEEP=1 to keep
the temp folder after stop().

The package's parts: processes (waits, errors, Program), daemons (the
Desktop: its daemons, environment and programs), xwindows (X queries,
pointer and keyboard), tray (the tray, xfconf and compositing),
notifications (xfce4-notifyd: do-not-disturb and its bubbles) and
accessibility (AT-SPI).
"""

from .accessibility import A11yError, A11yNotFound, Dialog, Node, SYSTEM_PYTHON, Table
from .daemons import Desktop
from .processes import (DesktopError, Program, START_TIMEOUT, STOP_TIMEOUT, TIMEOUT,
                        WaitTimeout, wait_for)
from .tray import TrayIcon
from .xwindows import Geometry

__all__ = ["A11yError", "A11yNotFound", "Desktop", "DesktopError", "Dialog", "Geometry",
           "Node", "Program", "START_TIMEOUT", "STOP_TIMEOUT", "SYSTEM_PYTHON", "TIMEOUT",
           "Table", "TrayIcon", "WaitTimeout", "wait_for"]
