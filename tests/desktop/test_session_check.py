"""How a start reads the session bus's answers about a copy already running:
the built program on a bare X server with a session bus, beside a stand-in
that owns the program's name and answers as told (session_owner.py).
What the running copy's window and tray then do is test_one_copy's."""

import os
import re
import sys
import unittest

from desktop import wait_for
from tarvelin_case import TarvelinCase

NAME = "org.tarvelin.Tarvelin"
OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session_owner.py")
SILENT = "tarvelin: a copy is already running in this session but does not answer\n"
ALONE = "this one runs on its own"
DENIED = "org.freedesktop.DBus.Error.AccessDenied"
UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod"
# How long a start waits for an answer, with room for a loaded machine.
ANSWER_LIMIT = 10 + 10


class SessionCheckTest(TarvelinCase):
    shared_desktop = True
    desktop_options = {"window_manager": False, "tray": False}

    def name_owner(self):
        """The process id of the name's owner, None when it has none."""
        out = self.desk.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "string:" + NAME], check=False)
        found = re.search(r"uint32 (\d+)", out)
        return int(found.group(1)) if found else None

    def stand_in(self, ways):
        owner = self.desk.start_program([sys.executable, OWNER] + ways, name="owner")
        self.addCleanup(owner.stop)
        owner.wait_output("owner\n")
        return owner

    def assert_runs(self, start):
        """The start went on to open the display (GDK's own window bears
        the program's name) and runs."""
        self.desk.wait_window("tarvelin", pid=start.pid, viewable=False)
        self.assertTrue(start.running())


    def test_each_answer_of_the_bus_leads_where_it_should(self):
        # (row, how the stand-in meets each question in turn, what the start does)
        rows = [("a copy that answers", ["answer"], "shown there"),
                ("a copy that does not answer", ["stall"], "silent"),
                ("a copy that leaves as it is asked", ["leave"], "runs"),
                ("a copy that leaves as GLib asks again", ["answer", "leave"], "runs"),
                ("the question refused", [DENIED], "runs alone"),
                ("GLib's question refused", ["answer", DENIED], "runs alone"),
                ("an owner that is no copy of ours", [UNKNOWN_METHOD], "runs alone")]
        for row, ways, outcome in rows:
            with self.subTest(row):
                owner = self.stand_in(ways)
                start = self.desk.start_program([self.exe], cwd=self.dir)
                try:
                    self.check_start(start, owner, ways, outcome)
                finally:
                    # A row that fails leaves the name free for the next.
                    for program in (start, owner):
                        program.stop()
                    wait_for(lambda: self.name_owner() is None, message="the name free again")

    def check_start(self, start, owner, ways, outcome):
        if outcome == "shown there":
            self.assertEqual(start.wait(), 0)
            owner.wait_output("activated\n")
            self.assertEqual(start.errors(), "")
        elif outcome == "silent":
            self.assertEqual(start.wait(ANSWER_LIMIT), 1)
            self.assertEqual(start.errors(), SILENT)
            self.assertEqual(self.name_owner(), owner.pid)
        elif outcome == "runs":
            # The name came free: this start owns it now.
            wait_for(lambda: self.name_owner() == start.pid, message="the start owns the name")
            self.assert_runs(start)
            self.assertEqual(start.errors(), "")
        else:
            # As without a bus, and says why.
            self.assert_runs(start)
            self.assertIn(ALONE, start.errors())
            self.assertIn(ways[-1], start.errors())
            self.assertEqual(self.name_owner(), owner.pid)

if __name__ == "__main__":
    unittest.main()
