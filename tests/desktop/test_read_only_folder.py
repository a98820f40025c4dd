"""The program in a folder its user cannot write, as an install for all users
is: the list lives in the user's config folder, a list left beside the
program is carried over, and game mode works as anywhere else."""

import os
import subprocess
import unittest

from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TarvelinCase

LOADED = "Настройки загружены."
STARTED = "Мониторинг запущен."
CREATED = "Ярлык в автозагрузке создан."


class ReadOnlyFolderTest(TarvelinCase):
    def close_folder(self):
        """Root writes anywhere but on a read-only mount (as CI runs the
        tests); anyone else is kept out by the folder's mode."""
        if os.geteuid() == 0:
            subprocess.run(["mount", "--bind", self.dir, self.dir], check=True)
            self.addCleanup(subprocess.run, ["umount", self.dir], check=True)
            subprocess.run(["mount", "-o", "remount,bind,ro", self.dir], check=True)
        else:
            os.chmod(self.dir, 0o555)
            self.addCleanup(os.chmod, self.dir, 0o755)
        self.assertFalse(os.access(self.dir, os.W_OK))

    def test_the_list_lives_in_the_config_folder(self):
        beside = self.desk.game_name("oldgame")
        with open(self.list_path, "w") as f:
            f.write(beside + "\n")
        self.close_folder()
        config = os.path.join(self.desk.home, ".config", "tarvelin")
        saved = os.path.join(config, "spisok.txt")

        # The list beside the program is loaded while the config folder has none.
        self.start()
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertEqual(self.watch_list(), beside + "\n")
        self.assertFalse(os.path.exists(config))

        # Apply writes the config folder's list, in a folder for the user alone.
        self.edit_list(self.game_name + "\n")
        self.apply()
        with open(saved) as f:
            self.assertEqual(f.read(), self.game_name + "\n")
        self.assertEqual(os.stat(config).st_mode & 0o777, 0o700)
        with open(self.list_path) as f:
            self.assertEqual(f.read(), beside + "\n")

        # The autostart entry starts the program where it runs.
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        self.wait_log([CREATED])
        with open(os.path.join(self.desk.home, ".config", "autostart", "tarvelin.desktop")) as f:
            self.assertIn("\nExec=%s\n" % self.exe, f.read())
        self.kill_by_tray_menu()

        # The next start loads it and watches it.
        self.start()
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertEqual(self.watch_list(), self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        self.wait_log([self.activation])
        wait_for(lambda: self.desk.compositing_setting() is False, message="use_compositing false")
        self.desk.wait_compositor(False)
        game.kill()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        wait_for(lambda: self.desk.compositing_setting() is True, message="use_compositing true")
        self.desk.wait_compositor(True)
        self.assertEqual(sorted(os.listdir(self.dir)), ["spisok.txt", "tarvelin"])


if __name__ == "__main__":
    unittest.main()
