"""A list with lines of a megabyte keeps neither the window nor a second
start waiting: the editor shows such a line's beginning only, the file keeps
it whole, and checks go on."""

import os
import random
import unittest

from desktop import wait_for
from tarvelin_case import TITLE, TarvelinCase, TICK
from test_faults import LOADED, STARTED, snapshot

SHOWN = 255  # characters of a list line the editor shows


class LongListTest(TarvelinCase):
    def test_a_second_start_is_answered_while_lines_of_a_megabyte_are_loaded(self):
        rng = random.Random(7)
        lines = ["".join(rng.choice("abcdefghij klmnop") for _ in range(1 << 20)) for _ in range(5)]
        self.start(saved_list=self.game_name + "\n" + "\n".join(lines) + "\n")
        saved = snapshot(self.dir)
        wid = self.show()
        self.desk.activate_window(wid)
        wait_for(lambda: self.desk.active_window() == wid, message="the window focused")
        # The editor shows the game's line whole and each long line's
        # beginning, as a screen reader reads what is shown.
        shown = self.watch_list().split("\n")
        self.assertEqual(shown, [self.game_name] + [line[:SHOWN] for line in lines] + [""])
        # Started again, from the menu say, while the window shows with the
        # caret blinking in it: it is answered in the program's ten seconds.
        self.desk.minimize_window(wid)
        wait_for(lambda: not self.desk.window_viewable(wid), message="hidden into the tray")
        for _ in range(3):
            second = self.desk.start_program([self.exe], cwd=self.dir)
            self.addCleanup(second.stop)
            self.assertEqual(second.wait(), 0, second.errors())
            self.assertEqual(second.errors(), "")
            wid = self.desk.wait_window(TITLE, pid=self.prog.pid, viewable=True)
        # Checks go on, and the file is as it was.
        game = self.desk.start_fake_game(self.game_name)
        self.addCleanup(game.stop)
        self.wait_log([self.activation], timeout=TICK * 2 + 3)
        self.assertEqual(self.log(), [LOADED, STARTED, self.activation])
        self.assertEqual(snapshot(self.dir), saved)


if __name__ == "__main__":
    unittest.main()
