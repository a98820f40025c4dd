"""Every way out of the built program while a game holds compositing off
gives it back, on a bare X server: a stand-in xfconf-query first in PATH
records what is asked of it, and a stand-in ps lists the game. SIGTERM,
SIGINT and SIGHUP end it as they would without the give-back; one the
parent ignored (nohup, a script's background job) stays ignored; exit()
(GDK's own, when the X server goes) gives it back too. What the real
settings daemon and window manager make of the switch is test_exits's."""

import os
import shutil
import signal
import unittest
from collections import namedtuple

from desktop import Desktop, wait_for
from tarvelin_case import TARVELIN, TICK

GAME = "standin-game"
READ = "-c xfwm4 -p /general/use_compositing"
OFF = READ + " -t bool -s false"
ON = READ + " -t bool -s true"

# Every call recorded; the setting reads as on, every switch works.
XFCONF_QUERY = """#!/bin/sh
printf '%%s\\n' "$*" >> '%s'
[ "$*" = '""" + READ + """' ] && echo true
exit 0
"""
PS = """#!/bin/sh
echo '    PID TTY          TIME CMD'
echo '   4242 ?        00:00:07 """ + GAME + """'
"""


# A program of a row: its Program (tarvelin, or what started it), the process
# id of tarvelin itself, the file recording its calls of xfconf-query and the
# folder of its compositing markers (a state folder of its own).
Run = namedtuple("Run", "prog pid record markers")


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
    def setUp(self):
        # Xvfb alone: no session bus (so no second-copy check), no window
        # manager, no tray.
        self.desk = Desktop(session_bus=False, window_manager=False, tray=False).start()
        self.addCleanup(self.desk.stop)

    def start(self, row, launcher=()):
        """The program of row, started through launcher, as a Run."""
        folder = os.path.join(self.desk.tmp, row)
        tools = os.path.join(folder, "bin")
        os.makedirs(tools)
        record = os.path.join(folder, "xfconf-query.calls")
        for name, text in (("xfconf-query", XFCONF_QUERY % record), ("ps", PS)):
            with open(os.path.join(tools, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(tools, name), 0o755)
        exe = os.path.join(folder, "tarvelin")
        shutil.copy2(TARVELIN, exe)
        with open(os.path.join(folder, "spisok.txt"), "w") as f:
            f.write(GAME + "\n")
        state = os.path.join(folder, "state")
        prog = self.desk.start_program(list(launcher) + [exe], cwd=folder,
                                       extra_env={"PATH": tools, "XDG_STATE_HOME": state})
        self.addCleanup(prog.stop)
        pid = prog.pid
        if launcher and launcher[0] == "/bin/sh":
            prog.wait_output("\n")
            pid = int(prog.output().split()[0])
        return Run(prog, pid, record, os.path.join(state, "tarvelin"))

    def held_off(self, rows):
        """Starts the programs of rows [(row, launcher)] side by side (each
        needs a tick before it holds compositing off) and returns their
        Runs once each has switched compositing off and marked it."""
        started = [self.start(row, launcher) for row, launcher in rows]
        for run in started:
            wait_for(lambda: self.switches(run.record) == [OFF], TICK * 2 + 3,
                     message=lambda: "compositing off; calls %r" % self.calls(run.record))
            self.assertEqual(len(self.markers(run)), 1)
        return started

    @staticmethod
    def markers(run):
        return os.listdir(run.markers) if os.path.isdir(run.markers) else []

    def assert_given_back(self, run):
        self.assertEqual(self.switches(run.record), [OFF, ON])
        self.assertEqual(self.markers(run), [])

    @staticmethod
    def calls(record):
        try:
            with open(record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def switches(self, record):
        return [call for call in self.calls(record) if " -s " in call]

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
                os.kill(run.pid, signal.SIGTERM)
                self.assertEqual(run.prog.wait(), status)
                self.assert_given_back(run)

    def test_the_x_server_ending_gives_compositing_back(self):
        [run] = self.held_off([("x-server", ())])
        self.desk.end_x_server()
        # GDK ends a program that lost its display with status 1, through
        # exit(): the path Cancel in the error dialog takes too.
        self.assertEqual(run.prog.wait(), 1)
        self.assert_given_back(run)


if __name__ == "__main__":
    unittest.main()
