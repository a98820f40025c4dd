"""Every way out of the built program while a game holds compositing off
gives it back, on a bare X server: a stand-in xfconf-query first in PATH
records what is asked of it, and a stand-in ps lists the game. SIGTERM,
SIGINT and SIGHUP end it as they would without the give-back; one the
parent ignored (nohup, a script's background job) stays ignored; exit()
(GDK's own, when the X server goes) gives it back too. Each program has an
X server of its own, where a stand-in xfwm4 holds the compositing selection,
and lets it go and takes it again as the stand-in xfconf-query switches,
and a session bus of its own, where a stand-in power manager hears the
program give its inhibit back on every way out. Notifications, which game
mode holds through the same stand-in (do-not-disturb never set), come back
on every way out too.
What the real settings daemon and window manager make of the switch is
test_exits's."""

import os
import shutil
import signal
import unittest
from collections import namedtuple

from awake_services import POWER, StandIn
from desktop import Desktop, wait_for
from tarvelin_case import TARVELIN, TICK

GAME = "standin-game"
READ = "-c xfwm4 -p /general/use_compositing"
OFF = READ + " -n -t bool -s false"
ON = READ + " -n -t bool -s true"
NOTIFY_READ = "-c xfce4-notifyd -p /do-not-disturb"
NOTIFY_ON = NOTIFY_READ + " -n -t bool -s true"
NOTIFY_REMOVE = NOTIFY_READ + " -r"
STANDIN_XFWM4 = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin_compositor.py")

# Every call recorded; the setting reads as on, every switch works and the
# stand-in xfwm4 (its process id twice) follows it. Do-not-disturb was never
# set: reading it fails, and its channel lists nothing.
XFCONF_QUERY = """#!/bin/sh
printf '%%s\\n' "$*" >> '%s'
[ "$*" = '""" + READ + """' ] && echo true
[ "$*" = '""" + NOTIFY_READ + """' ] && exit 1
case "$*" in *"-s false") kill -USR1 %d;; *"-s true") kill -USR2 %d;; esac
exit 0
"""
PS = """#!/bin/sh
echo '    PID TTY          TIME CMD'
echo '   4242 ?        00:00:07 """ + GAME + """'
"""


# A program of a row: its Program (tarvelin, or what started it), the process
# id of tarvelin itself, the file recording its calls of xfconf-query, the
# folder of its compositing markers (a state folder of its own) and its X
# server's Desktop, and the stand-in power manager on its session bus.
Run = namedtuple("Run", "prog pid record markers desk power")


def caught_and_ignored(pid):
    """(signals with a handler, signals ignored) of a process, as sets."""
    masks = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("SigCgt", "SigIgn"):
                masks[key] = int(value, 16)
    return tuple({sig for sig in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM)
                  if masks[key] & (1 << (sig - 1))} for key in ("SigCgt", "SigIgn"))


class ExitPathTest(unittest.TestCase):
    def start(self, row, launcher=()):
        """The program of row, started through launcher, as a Run."""
        # Xvfb and a session bus (no tray) with a stand-in xfwm4 and power
        # manager: each row's switch and inhibit are its own, whatever the
        # others do.
        desk = Desktop(window_manager=False, tray=False).start()
        self.addCleanup(desk.stop)
        power = StandIn(desk, POWER)
        self.addCleanup(power.close)
        xfwm4 = desk.start_program(["/usr/bin/python3", STANDIN_XFWM4, "--window-manager", "Xfwm4", "xfwm4"])
        xfwm4.wait_output("ready")
        folder = os.path.join(desk.tmp, row)
        tools = os.path.join(folder, "bin")
        os.makedirs(tools)
        record = os.path.join(folder, "xfconf-query.calls")
        for name, text in (("xfconf-query", XFCONF_QUERY % (record, xfwm4.pid, xfwm4.pid)), ("ps", PS)):
            with open(os.path.join(tools, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(tools, name), 0o755)
        exe = os.path.join(folder, "tarvelin")
        shutil.copy2(TARVELIN, exe)
        with open(os.path.join(folder, "spisok.txt"), "w") as f:
            f.write(GAME + "\n")
        state = os.path.join(folder, "state")
        prog = desk.start_program(list(launcher) + [exe], cwd=folder,
                                       extra_env={"PATH": tools, "XDG_STATE_HOME": state})
        self.addCleanup(prog.stop)
        pid = prog.pid
        if launcher and launcher[0] == "/bin/sh":
            prog.wait_output("\n")
            pid = int(prog.output().split()[0])
        return Run(prog, pid, record, os.path.join(state, "tarvelin"), desk, power)

    def held_off(self, rows):
        """Starts the programs of rows [(row, launcher)] side by side (each
        needs a tick before it holds compositing off) and returns their
        Runs once each has switched compositing off and marked it."""
        started = [self.start(row, launcher) for row, launcher in rows]
        for run in started:
            wait_for(lambda: self.switches(run.record) == [OFF] and self.notifications(run.record) == [NOTIFY_ON],
                     TICK * 2 + 3,
                     message=lambda: "compositing off and notifications held; calls %r" % self.calls(run.record))
            self.assertEqual(len(self.markers(run)), 1)
            run.power.wait_held_by(run.pid)
        return started

    @staticmethod
    def markers(run):
        return os.listdir(run.markers) if os.path.isdir(run.markers) else []

    def assert_given_back(self, run):
        self.assertEqual(self.switches(run.record), [OFF, ON])
        self.assertEqual(self.notifications(run.record), [NOTIFY_ON, NOTIFY_REMOVE])
        self.assertEqual(self.markers(run), [])
        # Given back by the program itself, not dropped by the service as
        # its caller left.
        self.assertEqual(run.power.held(), [])
        self.assertEqual([call.split()[:3:2] for call in run.power.calls() if call.startswith("UnInhibit ")],
                         [["UnInhibit", str(run.pid)]])

    @staticmethod
    def calls(record):
        try:
            with open(record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def switches(self, record):
        """Compositing's switches."""
        return [call for call in self.calls(record) if call.startswith(READ + " ") and " -s " in call]

    def notifications(self, record):
        """Do-not-disturb's writes."""
        return [call for call in self.calls(record)
                if call.startswith(NOTIFY_READ + " ") and (" -s " in call or call.endswith(" -r"))]

    def test_signals_give_compositing_back_and_end_the_program_as_they_would(self):
        # (row, signal, exit status)
        rows = [("SIGTERM", signal.SIGTERM, -signal.SIGTERM),
                ("SIGINT", signal.SIGINT, -signal.SIGINT),
                ("SIGHUP", signal.SIGHUP, -signal.SIGHUP)]
        started = self.held_off([(row, ()) for row, _, _ in rows])
        for (row, sig, status), run in zip(rows, started):
            with self.subTest(row):
                caught, _ = caught_and_ignored(run.pid)
                self.assertIn(sig, caught)
                run.prog.send_signal(sig)
                self.assertEqual(run.prog.wait(), status)
                self.assert_given_back(run)
                self.assertEqual(run.prog.errors(), "")

    def test_a_signal_the_parent_ignored_stays_ignored(self):
        # (row, folder, launcher, the signal it ignores, the launcher's exit
        # status once SIGTERM has ended the program)
        rows = [("nohup", "nohup", ("/usr/bin/nohup",), signal.SIGHUP, -signal.SIGTERM),
                # A shell without job control starts a background job with
                # SIGINT ignored; this one prints the job's process id and
                # waits for it.
                ("a script's background job", "job", ("/bin/sh", "-c", '"$0" & echo $!; wait $!'),
                 signal.SIGINT, 128 + signal.SIGTERM)]
        started = self.held_off([(folder, launcher) for _, folder, launcher, _, _ in rows])
        for (row, _, _, sig, status), run in zip(rows, started):
            with self.subTest(row):
                caught, ignored = caught_and_ignored(run.pid)
                self.assertIn(sig, ignored)
                self.assertNotIn(sig, caught)
                self.assertIn(signal.SIGTERM, caught)
                os.kill(run.pid, sig)
                self.assertEqual(self.switches(run.record), [OFF])
                self.assertEqual(self.notifications(run.record), [NOTIFY_ON])
                os.kill(run.pid, signal.SIGTERM)
                self.assertEqual(run.prog.wait(), status)
                self.assert_given_back(run)

    def test_a_start_that_cannot_read_its_list_gives_back_what_a_crash_held(self):
        # Killed in a game: compositing stays off, and its marker says so.
        [run] = self.held_off([("list-unreadable", ())])
        run.prog.kill()
        self.assertEqual(self.switches(run.record), [OFF])
        self.assertEqual(len(self.markers(run)), 1)
        # A folder where the list belongs: no check will come to end the
        # game mode the marker resumed, so the start ends it at once.
        folder = os.path.dirname(run.record)
        os.remove(os.path.join(folder, "spisok.txt"))
        os.mkdir(os.path.join(folder, "spisok.txt"))
        prog = run.desk.start_program(
            [os.path.join(folder, "tarvelin")], cwd=folder,
            extra_env={"PATH": os.path.join(folder, "bin"), "XDG_STATE_HOME": os.path.join(folder, "state")})
        self.addCleanup(prog.stop)
        # Notifications come back right after compositing, and the marker
        # goes with the last of them.
        wait_for(lambda: (self.switches(run.record) == [OFF, ON]
                          and self.notifications(run.record) == [NOTIFY_ON, NOTIFY_REMOVE]
                          and not self.markers(run)) or not prog.running(), TICK * 2 + 3,
                 message=lambda: "compositing and notifications back; calls %r" % self.calls(run.record))
        self.assertTrue(prog.running(), prog.errors())
        # The list's error is still said.
        wait_for(lambda: "spisok.txt" in prog.errors(), TICK,
                 message=lambda: "the list's error on standard error: %r" % prog.errors())

    def test_the_x_server_ending_gives_compositing_back(self):
        [run] = self.held_off([("x-server", ())])
        run.desk.end_x_server()
        # GDK ends a program that lost its display with status 1, through
        # exit(): the path Cancel in the error dialog takes too.
        self.assertEqual(run.prog.wait(), 1)
        self.assert_given_back(run)


if __name__ == "__main__":
    unittest.main()
