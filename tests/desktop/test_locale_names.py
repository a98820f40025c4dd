"""A game with a Cyrillic name is found, and listed by +, whatever the
session's locale: ps runs in a UTF-8 one of its own, so the names it prints
do not depend on LANG or LC_ALL."""

import unittest

from desktop import wait_for
from tarvelin_case import TICK
from test_faults import LOADED, STARTED, FaultCase


class LocaleTest(FaultCase):
    def test_a_cyrillic_game_is_found_and_picked_in_every_locale(self):
        game_name = self.desk.game_name("игра")  # 14 bytes: ps shows it whole
        activation = "Найден процесс %s. Активация игрового режима." % game_name
        game = self.game_with(game_name)
        rows = [("LANG=C", {"LANG": "C"}),
                ("LANG=C.UTF-8", {"LANG": "C.UTF-8"}),
                ("LANG=ru_RU.UTF-8", {"LANG": "ru_RU.UTF-8"}),
                ("LC_ALL=C over a Russian LANG", {"LANG": "ru_RU.UTF-8", "LC_ALL": "C"})]
        for n, (row, session) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                self.save_list(game_name + "\n")
                self.start(extra_env=session)
                self.show()
                self.wait_log([activation], timeout=TICK * 2 + 3)
                self.assertEqual(self.log(), [LOADED, STARTED, activation])
                self.a11y.press(self.prog, role="push button", name="+")
                table = self.a11y.get(self.prog, role="table")
                wait_for(lambda: self.a11y.refresh(self.prog, table).showing, message="the picker shown")
                names = [r[0] for r in wait_for(lambda: self.a11y.list_items(self.prog, node=table),
                                                message="names listed")]
                self.assertIn(game_name, names)
                self.end_row()
        game.stop()

    def game_with(self, name):
        game = self.desk.start_fake_game(name)
        self.addCleanup(game.stop)
        return game


if __name__ == "__main__":
    unittest.main()
