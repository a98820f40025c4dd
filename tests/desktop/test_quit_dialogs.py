"""Quitting from the tray ends the program whatever dialog is open, in game
mode or out of it: status 0, compositing given back, the session's marker
removed. Each dialog waits for its answer in a loop of its own, inside the
program's main loop; "Убить" must end them all."""

import os
import shutil
import unittest

from desktop import wait_for
from tarvelin_case import TICK
from test_faults import FaultCase

HELP = "Программа позволяет"
ALREADY = "Программа уже прописана в автозагрузку."
NO_PS = 'Executable not found: "ps"'
NO_FOLDER = "Unable to create folder"


class QuitWithADialogTest(FaultCase):
    def check_fails(self, path):
        """ps goes missing: the next check's error dialog (one that keeps to
        the background while a game runs)."""
        self.put_tool(path, "ps", None)
        return NO_PS

    def help_message(self, path):
        self.show()
        self.a11y.activate_menu(self.prog, ["Опции", "Справка"])
        return HELP

    def autostart_notice(self, path):
        with open(os.path.join(self.desk.autostart_dir(), "tarvelin.desktop"), "w") as f:
            f.write("[Desktop Entry]\n")
        self.show()
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        return ALREADY

    def autostart_error(self, path):
        """A file where the autostart folder belongs: the standard error
        dialog of the user's own action."""
        with open(self.desk.autostart_dir(create=False), "w"):
            pass
        self.show()
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        return NO_FOLDER

    def clear_autostart(self):
        folder = self.desk.autostart_dir(create=False)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        elif os.path.lexists(folder):
            os.remove(folder)

    def test_quit_from_the_tray_ends_the_program_whatever_dialog_is_open(self):
        rows = [("a check's error dialog", False, self.check_fails),
                ("a check's quiet error dialog during a game", True, self.check_fails),
                ("the help message", False, self.help_message),
                ("the help message during a game", True, self.help_message),
                ("the autostart notice", False, self.autostart_notice),
                ("the autostart notice during a game", True, self.autostart_notice),
                ("the error dialog of the autostart during a game", True, self.autostart_error)]
        self.addCleanup(self.clear_autostart)
        for n, (row, in_game, open_dialog) in enumerate(rows):
            with self.subTest(row):
                self.clear_autostart()
                self.use_folder("row%d" % n)
                path = self.tools()
                self.save_list(self.game_name + "\n")
                self.start(extra_env={"PATH": path})
                game = None
                if in_game:
                    game = self.game()
                    self.assert_compositing(False)
                    # Notifications are held after compositing, and marked
                    # too: the marker is whole once they are.
                    wait_for(lambda: self.desk.do_not_disturb() is True, message="notifications held")
                    self.assertEqual(len(self.markers()), 1)
                self.a11y.wait_dialog(self.prog, text=open_dialog(path), timeout=TICK * 2 + 3)
                # Right-click on the icon, a click on "Убить": status 0.
                self.kill_by_tray_menu()
                self.assert_compositing(True)
                self.assertEqual(self.markers(), {})
                self.assertEqual(self.desk.tray_icons(), [])
                if game:
                    game.stop()

    def test_quit_from_the_tray_while_the_start_up_error_waits(self):
        # A folder where the list belongs: start-up's own error dialog, which
        # waits before the main loop has begun.
        self.use_folder("start-up")
        os.mkdir(self.list_path)
        self.start(wait_icon=False)
        self.a11y.wait_dialog(self.prog, text='Unable to open file "%s"' % self.list_path)
        self.icon = self.desk.wait_tray_icon(self.prog)
        self.kill_by_tray_menu()
        self.assertEqual(self.desk.tray_icons(), [])


if __name__ == "__main__":
    unittest.main()
