"""Every way out while a game holds compositing off gives it back, with the
real xfconfd and xfwm4: the tray menu's "Убить", the close button, Cancel in
an error dialog; and a crash is healed at the next start in the session,
from whatever folder. Each also gives back the inhibit that kept the screen
awake (a stand-in power manager on the desktop's bus), and notifications
(xfce4-notifyd's do-not-disturb, never set before). Signals and the X server going away are
test_exit_paths's, on a bare X server."""

import os
import re
import unittest

from awake_services import POWER, StandIn
from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TICK, TarvelinCase
from test_faults import LOADED, STARTED, FaultCase

# The marker earlier versions kept beside the program.
LEGACY = "compositing-off"


class ExitTest(FaultCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._power = None

    def power(self):
        """The stand-in power manager on the shared desktop's bus."""
        if type(self)._power is None:
            type(self)._power = StandIn(self.desk, POWER)
        return type(self)._power

    def assert_inhibit_given_back(self):
        """The program gave its inhibit back itself, before it ended."""
        pid = self.prog.pid
        self.assertEqual([h for h in self.power().held() if h[2] == pid], [])
        self.assertEqual(len([c for c in self.power().calls() if c.startswith("UnInhibit ")
                              and c.split()[2] == str(pid)]), 1)

    def in_game_mode(self, row, extra_env=None):
        """A program with the game's name saved, the game running, and
        compositing switched off for it."""
        self.use_folder(row)
        self.save_list(self.game_name + "\n")
        self.start(extra_env=extra_env)
        game = self.game()
        self.assert_compositing(False)
        self.power().wait_held_by(self.prog.pid)
        wait_for(lambda: self.desk.do_not_disturb() is True, message="do-not-disturb on")
        # The session's marker, which names it; nothing beside the program.
        (said,) = self.markers().values()
        self.assertIn("\nDISPLAY=%s\nDBUS_SESSION_BUS_ADDRESS=%s\n"
                      % (self.desk.display, self.desk.bus_address), said)
        self.assertFalse(os.path.lexists(os.path.join(self.dir, LEGACY)))
        return game

    def close_button(self):
        wid = self.show()
        self.desk.close_window(wid)
        self.assertEqual(self.prog.wait(), 0)

    def test_every_way_out_gives_compositing_back(self):
        rows = [("Убить in the tray menu", self.kill_by_tray_menu),
                ("the close button", self.close_button)]
        for n, (row, leave) in enumerate(rows):
            with self.subTest(row):
                game = self.in_game_mode("row%d" % n)
                leave()
                self.assert_compositing(True)
                self.assertIsNone(self.desk.do_not_disturb())
                self.assert_inhibit_given_back()
                self.assertEqual(self.markers(), {})
                self.assertEqual(self.prog.errors(), "")
                game.stop()

    def test_cancel_in_an_error_dialog_gives_compositing_back(self):
        self.use_folder("row")
        path = self.tools()
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        game = self.game()
        self.assert_compositing(False)
        self.power().wait_held_by(self.prog.pid)
        # ps goes missing: the next tick's error dialog, answered Cancel.
        self.put_tool(path, "ps", None)
        self.answer(self.wait_error('Executable not found: "ps"'), "Cancel")
        self.assertEqual(self.prog.wait(), 0)
        self.assert_compositing(True)
        self.assertIsNone(self.desk.do_not_disturb())
        self.assert_inhibit_given_back()
        self.assertEqual(self.markers(), {})
        game.stop()

    def test_a_crash_is_healed_at_the_next_start(self):
        # (row, the game still runs at the new start, the list is still
        # there, the start is a copy in another folder)
        rows = [("the game still runs", True, True, False),
                ("the game has ended", False, True, False),
                ("the list is gone", False, False, False),
                ("a copy elsewhere, the game still running", True, True, True),
                ("a copy elsewhere with no list", False, False, True)]
        for n, (row, still_running, has_list, elsewhere) in enumerate(rows):
            with self.subTest(row):
                game = self.in_game_mode("row%d" % n)
                self.prog.kill()
                self.prog.wait()
                self.assertFalse(self.desk.compositing_setting(), "nobody gave it back")
                self.assertTrue(self.desk.do_not_disturb(), "nobody gave it back")
                # The inhibit went with the program's connection.
                self.power().wait_nothing_held()
                if not still_running:
                    game.stop()
                if elsewhere:
                    self.use_folder("row%d" % n, "copy")
                    if has_list:
                        self.save_list(self.game_name + "\n")
                elif not has_list:
                    os.remove(self.list_path)
                self.start()
                if not has_list:
                    # No tick will come: compositing comes back at once.
                    self.assert_compositing(True)
                    self.show()
                    self.assertEqual(self.log(), [])
                elif still_running:
                    # Game mode goes on without a flicker until the game ends,
                    # and the tray says so from the start.
                    self.assertGreater(self.tray_badge_share(), 0.15)
                    self.assert_no_dialog_for(TICK * 2)
                    self.assertFalse(self.desk.compositing_setting())
                    self.assertFalse(self.desk.compositor_active())
                    self.power().wait_held_by(self.prog.pid)
                    self.show()
                    self.assertEqual(self.log(), [LOADED, STARTED])
                    game.stop()
                    self.wait_log([NONE_LEFT, DEACTIVATION])
                    self.assert_compositing(True)
                else:
                    self.assert_compositing(True)
                    self.show()
                    self.assertEqual(self.log(), [LOADED, STARTED, NONE_LEFT, DEACTIVATION])
                self.assertEqual(self.markers(), {})
                self.assertIsNone(self.desk.do_not_disturb())
                self.end_row()

    def test_an_earlier_versions_marker_beside_the_program_is_honoured_once(self):
        # That version was killed in a game; this one starts in its place.
        self.use_folder("row")
        self.desk.set_compositing(False)
        with open(os.path.join(self.dir, LEGACY), "w") as f:
            f.write("Tarvelin switched compositing off for a game.\n")
        self.save_list(self.game_name + "\n")
        self.start()
        self.show()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(True)
        self.assertFalse(os.path.lexists(os.path.join(self.dir, LEGACY)))
        self.assertEqual(self.markers(), {})
        self.prog.stop()
        # The user switches it off now: the next start leaves it so.
        self.desk.set_compositing(False)
        self.start()
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assert_no_dialog_for(TICK * 2)
        self.assertFalse(self.desk.compositing_setting())
        self.end_row()


class EndedSessionTest(TarvelinCase):
    """A session bus killed during a game (a broken logout) takes its
    settings daemon along: nobody can give compositing back then, and it
    stays off on disk. The next session on that display heals it."""

    def saved_compositing(self):
        """use_compositing as the settings daemon saved it, None if not."""
        path = os.path.join(self.desk.config_home, "xfce4", "xfconf", "xfce-perchannel-xml", "xfwm4.xml")
        try:
            with open(path) as f:
                found = re.search(r'name="use_compositing" type="bool" value="(true|false)"', f.read())
        except OSError:
            return None
        return found and found.group(1) == "true"

    def test_the_next_session_on_the_display_gives_compositing_back(self):
        self.start(saved_list=self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        self.addCleanup(game.stop)
        wait_for(lambda: self.desk.compositing_setting() is False, message="use_compositing false")
        self.desk.wait_compositor(False)
        # Notifications are held after compositing, and marked too: the
        # marker is whole once they are.
        wait_for(lambda: self.desk.do_not_disturb() is True, message="notifications held")
        (ended,) = self.markers().values()
        # As a session's settings daemon has long before the session ends.
        wait_for(lambda: self.saved_compositing() is False, message="use_compositing false on disk")
        old_bus = self.desk.bus_address
        self.desk.end_session_bus()
        self.prog.kill()
        self.prog.wait()
        game.stop()
        self.assertEqual(list(self.markers().values()), [ended])

        # The user logs in again on that display: compositing is off there.
        self.desk.start_session_bus()
        self.assertNotEqual(self.desk.bus_address, old_bus)
        self.assertFalse(self.desk.compositing_setting())
        self.assertFalse(self.desk.compositor_active())
        self.start()
        self.show()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        wait_for(lambda: self.desk.compositing_setting() is True, message="use_compositing true")
        self.desk.wait_compositor(True)
        self.assertEqual(self.log(), [LOADED, STARTED, NONE_LEFT, DEACTIVATION])
        self.assertEqual(self.markers(), {})
        self.kill_by_tray_menu()
        # Healed once: the next start has nothing to give back.
        self.desk.set_compositing(False)
        self.start()
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assert_no_game_mode_for(TICK * 2)

    def assert_no_game_mode_for(self, seconds):
        with self.assertRaises(AssertionError):
            wait_for(lambda: self.log() != [LOADED, STARTED], timeout=seconds)
        self.assertFalse(self.desk.compositing_setting())


if __name__ == "__main__":
    unittest.main()
