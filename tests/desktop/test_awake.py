"""Game mode keeps the screen awake on the real desktop: one inhibit, held by
the program's own process on the session bus (a stand-in power manager
there, since xfce4-power-manager does not run on Xvfb), from the first game
to the last, and the X server's own screensaver held off as long; one
granted late is given back all the same; a crash leaves nothing held, and
the next start holds again."""

import unittest

from awake_services import POWER, ScreenSaver, StandIn
from desktop import wait_for
from tarvelin_case import TICK, TarvelinCase


class AwakeTest(TarvelinCase):
    def setUp(self):
        super().setUp()
        self.power = StandIn(self.desk, POWER)
        self.addCleanup(self.power.close)

    def assert_compositing(self, on):
        wait_for(lambda: self.desk.compositing_setting() == on, message="use_compositing %s" % on)

    def test_one_inhibit_from_the_first_game_to_the_last(self):
        saver = ScreenSaver(self.desk)
        self.addCleanup(saver.close)
        self.assertTrue(saver.comes_on_within(TICK * 2), "the X server's saver, before any game")
        second_name = self.desk.game_name("quakeiii")
        self.start(saved_list="%s\n%s\n" % (self.game_name, second_name))
        first = self.desk.start_fake_game(self.game_name)
        self.assert_compositing(False)
        cookie, _, _, application, reason = self.power.wait_held_by(self.prog.pid)
        self.assertEqual((application, reason), ("Tarvelin", "Запущена игра"))
        saver.reset()
        self.assertFalse(saver.comes_on_within(4), "the saver suspended while a game runs")

        # A second game, and the first one's end: still the one inhibit.
        second = self.desk.start_fake_game(second_name)
        first.stop()
        self.assertFalse(self.power_changes_within(TICK * 2 + 1))
        self.assertEqual(len(self.power.inhibits_by(self.prog.pid)), 1)

        second.stop()
        self.power.wait_nothing_held(TICK * 2 + 3)
        self.assertIn("UnInhibit %s %d %d" % (self.caller(), self.prog.pid, cookie), self.power.calls())
        self.assert_compositing(True)
        self.assertTrue(saver.comes_on_within(TICK), "the saver is the X server's again")

    def test_a_killed_program_leaves_nothing_held_and_the_next_start_holds_again(self):
        saver = ScreenSaver(self.desk)
        self.addCleanup(saver.close)
        self.start(saved_list=self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        self.power.wait_held_by(self.prog.pid)
        killed = self.prog.pid
        self.prog.kill()
        self.power.wait_nothing_held(TICK)
        self.assertTrue(saver.comes_on_within(TICK), "the suspension ended with its connection")
        self.assertFalse(self.desk.compositing_setting(), "nobody gave compositing back")

        # The next start heals compositing once the game ends, and holds
        # for it meanwhile.
        self.start()
        self.power.wait_held_by(self.prog.pid)
        self.assertFalse(self.desk.compositing_setting())
        self.assertEqual(len(self.power.inhibits_by(killed)), 1)
        game.stop()
        self.power.wait_nothing_held(TICK * 2 + 3)
        self.assert_compositing(True)
        self.desk.wait_compositor(True)

        # The next game is held again.
        self.desk.start_fake_game(self.game_name)
        self.power.wait_held_by(self.prog.pid)
        self.assertEqual(len(self.power.inhibits_by(self.prog.pid)), 2)

    def test_an_inhibit_granted_late_is_kept_for_the_game_and_given_back_after_it(self):
        # The power manager is busy as the game starts: the program's
        # question outlives its limit.
        self.start(saved_list=self.game_name + "\n")
        self.show()
        self.power.pause()
        game = self.desk.start_fake_game(self.game_name)
        self.wait_log([self.activation, "Не удалось запретить заставку и отключение экрана на время игры: "
                       "org.freedesktop.PowerManagement: no answer within 2 s"])
        self.power.resume()
        cookie = self.power.wait_held_by(self.prog.pid)[0]
        self.assertFalse(self.power_changes_within(TICK + 1), "kept while the game runs")

        game.stop()
        self.power.wait_nothing_held(TICK * 2 + 3)
        self.assertEqual([call.split()[0] for call in self.power.calls()], ["Inhibit", "UnInhibit"])
        self.assertIn("UnInhibit %s %d %d" % (self.caller(), self.prog.pid, cookie), self.power.calls())

    def power_changes_within(self, seconds):
        """True when the stand-in hears a call within seconds."""
        calls = self.power.calls()
        try:
            wait_for(lambda: self.power.calls() != calls, seconds)
        except AssertionError:
            return False
        return True

    def caller(self):
        """The program's unique name on the bus, as its first inhibit says."""
        return self.power.inhibits_by(self.prog.pid)[0].split()[1]


if __name__ == "__main__":
    unittest.main()
