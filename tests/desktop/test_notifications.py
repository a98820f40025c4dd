"""Game mode holds notifications, with the real xfce4-notifyd (started by the
session bus) and the real xfconfd: no bubble while a listed game runs, a
bubble again once it has ended; the user's own do-not-disturb survives a
game; a kill during a game is healed at the next start; a quit during a game
gives notifications back. Every other way out is test_exits's and
test_exit_paths's."""

import unittest

from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TICK
from test_faults import LOADED, STARTED, FaultCase

# What the marker says of do-not-disturb as the user had it.
WAS = {None: "do-not-disturb-was=unset\n", False: "do-not-disturb-was=false\n"}


class NotificationTest(FaultCase):
    def assert_do_not_disturb(self, value, timeout=TICK * 2 + 3):
        wait_for(lambda: self.desk.do_not_disturb() == value, timeout,
                 message=lambda: "do-not-disturb %r; it is %r" % (value, self.desk.do_not_disturb()))

    def in_game_mode(self, row, before, compositing=True):
        """A program with the game's name saved and the game running, the
        user's do-not-disturb and compositing set as given beforehand."""
        self.use_folder(row)
        self.desk.set_do_not_disturb(before)
        self.desk.set_compositing(compositing)
        self.desk.wait_compositor(compositing)
        self.save_list(self.game_name + "\n")
        self.start()
        game = self.game()
        self.assert_do_not_disturb(True)
        return game

    def test_no_bubble_while_a_listed_game_runs_and_bubbles_again_after_it(self):
        # (row, do-not-disturb before, compositing before)
        rows = [("never set", None, True),
                ("set off", False, True),
                ("compositing the user keeps off", None, False)]
        for row, before, compositing in rows:
            with self.subTest(row):
                self.assertTrue(self.desk.notification_shows(), "a bubble before the game")
                game = self.in_game_mode(row, before, compositing)
                self.assertFalse(self.desk.notification_shows(), "no bubble while the game runs")
                # A start after a crash now would know what to give back.
                (said,) = self.markers().values()
                self.assertTrue(said.endswith(WAS[before]), said)
                self.assertEqual("compositing-held=no\n" in said, not compositing)
                game.stop()
                self.assert_do_not_disturb(before)
                self.assertTrue(self.desk.notification_shows(), "a bubble once the game has ended")
                self.assert_compositing(compositing)
                self.assertEqual(self.markers(), {})
                self.show()
                self.wait_log([NONE_LEFT, DEACTIVATION])
                self.end_row()

    def test_the_users_own_do_not_disturb_survives_a_game(self):
        self.use_folder("row")
        self.desk.set_do_not_disturb(True)
        self.save_list(self.game_name + "\n")
        self.start()
        self.show()
        game = self.game()
        self.wait_log([self.activation])
        self.assertTrue(self.desk.do_not_disturb())
        (said,) = self.markers().values()
        self.assertNotIn("do-not-disturb", said)
        game.stop()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(True)
        self.assertTrue(self.desk.do_not_disturb(), "never switched off")
        self.assertFalse(self.desk.notification_shows())
        self.assertEqual(self.log(), [LOADED, STARTED, self.activation, NONE_LEFT, DEACTIVATION])
        self.end_row()
        self.desk.set_do_not_disturb(None)

    def test_a_kill_during_a_game_is_healed_at_the_next_start(self):
        for row, still_running in (("the game has ended", False), ("the game still runs", True)):
            with self.subTest(row):
                game = self.in_game_mode(row.replace(" ", "-"), False)
                self.prog.kill()
                self.prog.wait()
                self.assertTrue(self.desk.do_not_disturb(), "nobody gave it back")
                if not still_running:
                    game.stop()
                self.start()
                self.show()
                if still_running:
                    # Held on until the game ends, without a flicker.
                    self.assert_no_dialog_for(TICK * 2)
                    self.assertTrue(self.desk.do_not_disturb())
                    self.assertFalse(self.desk.notification_shows())
                    self.assertEqual(self.log(), [LOADED, STARTED])
                    game.stop()
                self.wait_log([NONE_LEFT, DEACTIVATION])
                self.assert_do_not_disturb(False, timeout=0)
                self.assertTrue(self.desk.notification_shows())
                self.assert_compositing(True)
                self.assertEqual(self.markers(), {})
                self.end_row()

    def test_a_quit_during_a_game_gives_notifications_back(self):
        for before in (None, False):
            with self.subTest(before=before):
                game = self.in_game_mode("row-%s" % before, before)
                self.kill_by_tray_menu()
                self.assert_do_not_disturb(before, timeout=0)
                self.assertTrue(self.desk.notification_shows())
                self.assert_compositing(True)
                self.assertEqual(self.markers(), {})
                self.assertEqual(self.prog.errors(), "")
                game.stop()


if __name__ == "__main__":
    unittest.main()
