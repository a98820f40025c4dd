"""A start as root on another user's desktop: the display known by its window
manager's process, the settings by who owns xfconfd's name on the session
bus (or runs the bus). Root there says so in one sentence and ends with
status 1 before it claims anything on that bus; root's own desktop, or one
whose owner cannot be found out, starts as before.

The other user is nobody, whose processes only root can make."""

import contextlib
import os
import pwd
import re
import signal
import subprocess
import unittest

from gi.repository import Gio, GLib
from Xlib import X, Xatom
from Xlib import display as xdisplay

from desktop import START_TIMEOUT, STOP_TIMEOUT, DesktopError, wait_for
from desktop.daemons import GUEST_BUS_CONFIG  # every user's connections admitted
from desktop.processes import as_user, read_line_from_fd, signal_group
from tarvelin_case import TarvelinCase

OTHER = "nobody"
TAIL = "; start Tarvelin as that user, not as root\n"
DISPLAY_REFUSAL = "tarvelin: this display belongs to user %s" % OTHER + TAIL
SETTINGS_REFUSAL = "tarvelin: the settings daemon on this session bus belongs to user %s" % OTHER + TAIL
SESSION_NAME = "org.tarvelin.Tarvelin"


def xfconfd():
    """The settings daemon the session bus would start."""
    with open("/usr/share/dbus-1/services/org.xfce.Xfconf.service") as f:
        return re.search(r"^Exec=(\S+)", f.read(), re.M).group(1)


class RootStartCase(TarvelinCase):
    shared_desktop = True
    # A bare display and a tray: no window manager, no session bus of the
    # desktop's own.
    desktop_options = {"session_bus": False, "window_manager": False, "guest": OTHER}

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("a start as root, and another user's processes, need root")
        super().setUpClass()

    def other_process(self):
        """A process of the other user's, for a pid to point at."""
        prog = self.desk.start_program(["/bin/sleep", "3600"], user=OTHER)
        self.addCleanup(prog.stop)
        return prog.pid

    def refused(self, extra_env, sentence):
        prog = self.start(extra_env=extra_env, wait_icon=False)
        self.assertEqual(prog.wait(), 1)
        self.assertEqual((prog.errors(), prog.output()), (sentence, ""))

    def runs(self, extra_env):
        prog = self.start(extra_env=extra_env)
        self.assertTrue(prog.running())
        prog.stop()


class DisplayOwnerTest(RootStartCase):
    # No session bus at all: the display decides alone.
    NO_BUS = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}

    @contextlib.contextmanager
    def stand_in_window_manager(self, pid, names_itself=True, machine=None):
        """A window manager's check window, as EWMH has it, naming pid as its
        process, for the time of the with block."""
        x = xdisplay.Display(self.desk.display)
        root = x.screen().root
        check = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, override_redirect=True)
        supporting = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        check.change_property(supporting, Xatom.WINDOW, 32,
                              [check.id if names_itself else root.id])
        check.change_property(x.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [pid])
        check.set_wm_client_machine(machine or os.uname().nodename)
        root.change_property(supporting, Xatom.WINDOW, 32, [check.id])
        x.sync()
        try:
            yield
        finally:
            # The window goes with the connection; the root's property is
            # left pointing at nothing, as an ended window manager leaves it.
            x.close()

    def test_root_on_a_display_whose_window_manager_is_another_users(self):
        with self.stand_in_window_manager(self.other_process()):
            self.refused(self.NO_BUS, DISPLAY_REFUSAL)

    def test_what_cannot_be_put_on_another_user_starts_as_before(self):
        other = self.other_process()
        # (row, pid, the check window names itself, its machine)
        rows = [("a window manager of root's", os.getpid(), True, None),
                ("a check window left by a window manager that ended", other, False, None),
                ("a window manager on another machine", other, True, "elsewhere.invalid"),
                ("a process that is gone", 0x7ffffffe, True, None)]
        for row, pid, names_itself, machine in rows:
            with self.subTest(row):
                with self.stand_in_window_manager(pid, names_itself, machine):
                    self.runs(self.NO_BUS)


class SettingsOwnerTest(RootStartCase):
    def private_bus(self, user, open_to_all):
        """A session bus run by user, admitting everyone or (as a session
        bus does) its own user alone; its address."""
        self.buses = getattr(self, "buses", 0) + 1
        folder = os.path.join(self.case_dir, "bus%d" % self.buses)
        os.makedirs(folder)
        pw = pwd.getpwnam(user)
        os.chown(folder, pw.pw_uid, pw.pw_gid)
        config = "--session"
        if open_to_all:
            config = os.path.join(folder, "bus.conf")
            with open(config, "w") as f:
                f.write(GUEST_BUS_CONFIG)
            config = "--config-file=" + config
        r, w = os.pipe()
        try:
            bus = subprocess.Popen(
                as_user(user) + ["dbus-daemon", config, "--nofork", "--nopidfile",
                                 "--address=unix:path=" + os.path.join(folder, "bus"),
                                 "--print-address=%d" % w],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                pass_fds=(w,), start_new_session=True)
            os.close(w)
            w = None
            self.addCleanup(self.end, bus)
            return read_line_from_fd(r, START_TIMEOUT, bus, "the bus of " + user)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    @staticmethod
    def end(process):
        signal_group(process.pid, signal.SIGTERM)
        try:
            process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            signal_group(process.pid, signal.SIGKILL)
            process.wait(STOP_TIMEOUT)

    def settings_daemon(self, address, user):
        """The real xfconfd run as user on that bus, once it owns its name."""
        # A home of its own, where it may make its configuration folder.
        home = os.path.join(self.case_dir, "home-%s" % user)
        os.makedirs(home)
        pw = pwd.getpwnam(user)
        os.chown(home, pw.pw_uid, pw.pw_gid)
        env = self.desk.env({"DBUS_SESSION_BUS_ADDRESS": address, "HOME": home,
                             "XDG_CONFIG_HOME": None, "XDG_DATA_HOME": None,
                             "XDG_CACHE_HOME": None, "XDG_STATE_HOME": None})
        log_path = os.path.join(self.desk.logs, "xfconfd-%s.log" % user)
        with open(log_path, "wb") as log:
            daemon = subprocess.Popen(as_user(user) + [xfconfd()], env=env, stdin=subprocess.DEVNULL,
                                      stdout=log, stderr=log, start_new_session=True)
        self.addCleanup(self.end, daemon)
        bus = self.connect(address)
        uid = pw.pw_uid

        def owned():
            if daemon.poll() is not None:
                with open(log_path, errors="replace") as f:
                    raise DesktopError("xfconfd exited with %r: %s" % (daemon.poll(), f.read()))
            try:
                return self.ask(bus, "GetConnectionUnixUser", "org.xfce.Xfconf") == uid
            except GLib.Error:
                return False
        wait_for(owned, START_TIMEOUT, message="xfconfd owning its name")

    def connect(self, address):
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(bus.close_sync, None)
        return bus

    @staticmethod
    def ask(bus, method, name):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             method, GLib.Variant("(s)", (name,)), None,
                             Gio.DBusCallFlags.NONE, -1, None).unpack()[0]

    def claims_seen(self, address):
        """A function giving how often the program's session name has
        changed owner on that bus since now."""
        bus = self.connect(address)
        seen = []
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", SESSION_NAME, Gio.DBusSignalFlags.NONE,
                             lambda *signal: seen.append(signal[5].unpack()), None)

        def count():
            # A round trip: every signal sent before its answer is queued.
            self.ask(bus, "GetNameOwner", "org.freedesktop.DBus")
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)
            return len(seen)
        return count

    def test_root_on_another_users_session_bus_claims_nothing_there(self):
        # (row, who runs the bus, it admits root, who runs xfconfd on it)
        rows = [("the other user's bus, closed to root", OTHER, False, None),
                ("the other user's bus, xfconfd not started yet", OTHER, True, None),
                ("root's bus, the other user's xfconfd", "root", True, OTHER)]
        for row, bus_user, open_to_all, daemon_user in rows:
            with self.subTest(row):
                address = self.private_bus(bus_user, open_to_all)
                if daemon_user:
                    self.settings_daemon(address, daemon_user)
                # (Where root is not let in, neither can it claim anything.)
                claims = self.claims_seen(address) if open_to_all else lambda: 0
                self.refused({"DBUS_SESSION_BUS_ADDRESS": address}, SETTINGS_REFUSAL)
                self.assertEqual(claims(), 0)

    def test_root_with_its_own_xfconfd_on_another_users_bus_starts(self):
        # The settings are root's, whoever runs the bus.
        address = self.private_bus(OTHER, open_to_all=True)
        self.settings_daemon(address, "root")
        claims = self.claims_seen(address)
        self.runs({"DBUS_SESSION_BUS_ADDRESS": address})
        self.assertGreater(claims(), 0)


if __name__ == "__main__":
    unittest.main()
