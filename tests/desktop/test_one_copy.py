"""One copy per desktop session: a later start shows the running copy's
window and ends; without a session bus every copy runs on its own."""

import os
import shutil
import signal
import unittest

from desktop import wait_for
from tarvelin_case import TARVELIN, TITLE, TarvelinCase
from test_faults import snapshot

LOADED = "Настройки загружены."
STARTED = "Мониторинг запущен."
CORNER = (1280 - 515, 1024 - 402)  # the window's frame on the test screen


class OneCopyTest(TarvelinCase):
    shared_desktop = True

    def other_folder(self, name, saved_list):
        """A second program folder with a list of its own."""
        folder = os.path.join(self.case_dir, name)
        os.makedirs(folder)
        exe = os.path.join(folder, "tarvelin")
        shutil.copy2(TARVELIN, exe)
        with open(os.path.join(folder, "spisok.txt"), "w") as f:
            f.write(saved_list)
        return exe

    def test_a_second_start_shows_the_first_copys_window(self):
        self.start(saved_list="glxgears\n")
        first_folder = snapshot(self.dir)
        other = self.other_folder("other", "steam\n")
        other_folder = snapshot(os.path.dirname(other))
        wid = None
        # (row, executable, working folder, the first copy's window before)
        rows = [("same folder, window never shown", self.exe, self.desk.home, "hidden"),
                ("another folder, window minimised into the tray", other,
                 os.path.dirname(other), "minimised"),
                ("same folder, window shown without the focus", self.exe, self.dir, "unfocused")]
        for row, exe, cwd, before in rows:
            with self.subTest(row):
                if before == "minimised":
                    self.desk.minimize_window(wid)
                    wait_for(lambda: not self.desk.window_viewable(wid), message="hidden")
                elif before == "unfocused":
                    # Another program's window has the focus.
                    note = self.desk.start_program(["xmessage", "-name", "note", "note"])
                    self.addCleanup(note.stop)
                    note_wid = self.desk.wait_window("note", pid=None, viewable=True)
                    self.desk.activate_window(note_wid)
                    wait_for(lambda: self.desk.active_window() == note_wid,
                             message="focus on the other window")
                second = self.desk.start_program([exe], cwd=cwd)
                self.addCleanup(second.stop)
                self.assertEqual(second.wait(), 0)
                self.assertEqual(second.errors(), "")
                wid = self.desk.wait_window(TITLE, pid=self.prog.pid, viewable=True)
                wait_for(lambda: self.desk.active_window() == wid, message="window focused")
                # Where and as a tray click puts it: bottom-right, normal.
                wait_for(lambda: self.frame_corner(wid) == CORNER,
                         message=lambda: "corner %r" % (self.frame_corner(wid),))
                self.assertEqual(self.desk.window_wm_state(wid), "normal")
                self.a11y.wait_find(self.prog, role="frame", name=TITLE, showing=True)
                self.assertEqual([icon.pid for icon in self.desk.tray_icons()], [self.prog.pid])
                # Still the first copy's list and log; nothing read or written
                # by the second.
                self.assertEqual(self.watch_list(), "glxgears\n")
                self.assertEqual(self.log(), [LOADED, STARTED])
                self.assertEqual(snapshot(self.dir), first_folder)
                self.assertEqual(snapshot(os.path.dirname(other)), other_folder)
                self.assertTrue(self.prog.running())

    def test_a_start_right_after_kill_runs(self):
        self.start()
        first = self.prog
        self.kill_by_tray_menu()
        self.start(saved_list="glxgears\n")
        self.assertNotEqual(self.prog.pid, first.pid)
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertEqual([icon.pid for icon in self.desk.tray_icons()], [self.prog.pid])


    def test_a_start_beside_a_copy_that_does_not_answer_runs_no_second_copy(self):
        self.start(saved_list="glxgears\n")
        self.prog.send_signal(signal.SIGSTOP)
        self.addCleanup(self.prog.send_signal, signal.SIGCONT)
        second = self.desk.start_program([self.exe], cwd=self.dir)
        self.addCleanup(second.stop)
        # It waits for an answer some ten seconds, then gives up.
        self.assertEqual(second.wait(timeout=10 + 10), 1)
        self.assertIn("a copy is already running in this session but does not answer",
                      second.errors())
        self.prog.send_signal(signal.SIGCONT)
        self.assertEqual([icon.pid for icon in self.desk.tray_icons()], [self.prog.pid])
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])


class NoSessionBusTest(TarvelinCase):
    desktop_options = {"session_bus": False, "window_manager": False}

    def test_without_a_session_bus_two_copies_both_run(self):
        # Without dbus-launch in PATH no bus can be started for the display
        # either: the programs find ps and xfconf-query only.
        tools = os.path.join(self.case_dir, "bin")
        os.makedirs(tools)
        for name in ("ps", "xfconf-query"):
            os.symlink(shutil.which(name), os.path.join(tools, name))
        env = {"PATH": tools}
        first = self.start(extra_env=env)
        second = self.start(extra_env=env)
        icons = {self.desk.wait_tray_icon(prog).pid for prog in (first, second)}
        self.assertEqual(icons, {first.pid, second.pid})
        for prog in (first, second):
            self.desk.click_tray_icon(prog)
            self.desk.wait_window(TITLE, pid=prog.pid, viewable=True)
        self.assertTrue(first.running() and second.running())


if __name__ == "__main__":
    unittest.main()
