"""Game mode end to end: the real ps, the real xfconf-query and xfwm4."""

import unittest

from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TarvelinCase


class GameModeTest(TarvelinCase):
    def assert_compositing(self, on):
        wait_for(lambda: self.desk.compositing_setting() == on,
                 message="use_compositing %s" % on)
        self.desk.wait_compositor(on)

    def test_a_watched_game_turns_compositing_off_until_it_ends(self):
        self.assert_compositing(True)
        self.start(saved_list=self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        # It works from the tray; the log can only be read once shown.
        self.assert_compositing(False)
        self.show()
        self.wait_log([self.activation])

        game.kill()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(True)
        self.assertEqual(self.log(), ["Настройки загружены.", "Мониторинг запущен.",
                                      self.activation, NONE_LEFT, DEACTIVATION])

    def test_compositing_the_user_keeps_off_stays_off(self):
        self.desk.set_compositing(False)
        self.desk.wait_compositor(False)
        self.start(saved_list=self.game_name + "\n")
        self.show()
        game = self.desk.start_fake_game(self.game_name)
        # Game mode all the same: the log line, and no switch either way.
        self.wait_log([self.activation])
        game.kill()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(False)
        self.assertEqual(self.markers(), {})

    def test_a_game_listed_by_its_whole_file_name_is_found(self):
        # ps shows 15 bytes of a name; the list holds the whole file name.
        name = self.game_name + ".bin.x86_64"
        self.start(saved_list=name + "\n")
        self.desk.start_fake_game(name)
        self.show()
        self.wait_log(["Найден процесс %s. Активация игрового режима." % name[:15]])
        self.assert_compositing(False)

    def test_apply_saves_the_list_and_the_edited_list_is_watched(self):
        self.start()
        self.show()
        self.edit_list(self.game_name + "\n")
        self.apply()
        with open(self.list_path) as f:
            self.assertEqual(f.read(), self.game_name + "\n")
        self.assertEqual(self.log(), ["Мониторинг запущен."])
        self.desk.start_fake_game(self.game_name)
        self.wait_log([self.activation])
        self.assert_compositing(False)


if __name__ == "__main__":
    unittest.main()
