"""The tray icon's look and tooltip, and the program's dialogs as a user of
another locale sees them, on the real desktop."""

import os
import shutil
import time
import unittest

from desktop import wait_for
from tarvelin_case import TITLE, TarvelinCase, TICK
from test_faults import FaultCase

RUSSIAN = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}
TOOLTIP_OFF = "Игровой режим ОТКлючен"


class DialogTest(TarvelinCase):
    shared_desktop = True

    def dialog_window(self, title):
        return wait_for(lambda: [w for w in self.desk.find_windows(title=title, pid=self.prog.pid,
                                                                   viewable=True)
                                 if self.desk.window_types(w) & {"_NET_WM_WINDOW_TYPE_DIALOG",
                                                                 "_NET_WM_WINDOW_TYPE_NORMAL"}],
                        message="dialog window %r" % title)[0]

    def assert_dialog(self, dialog, title, buttons, owner):
        if "Cancel" in buttons:
            self.assertIn("Press Cancel to kill the program.", "\n".join(dialog.texts))
        self.assertEqual(sorted(dialog.buttons), sorted(buttons))
        wid = self.dialog_window(title)
        self.assertEqual(self.desk.window_transient_for(wid), owner)
        self.assertIn((128, 128), self.desk.window_icon_sizes(wid), "the program's icon")

    def test_buttons_read_ok_and_cancel_in_russian_and_dialogs_stay_over_the_window(self):
        # Before the window ever shows: the error dialog belongs to no window.
        os.mkdir(self.list_path)
        self.start(extra_env=RUSSIAN, wait_icon=False)
        dialog = self.a11y.wait_dialog(self.prog, text='Unable to open file "%s"' % self.list_path)
        self.assert_dialog(dialog, "tarvelin", ["OK", "Cancel"], None)
        self.answer(dialog, "OK")
        self.icon = self.desk.wait_tray_icon(self.prog)

        main = self.show()
        self.a11y.activate_menu(self.prog, ["Опции", "Справка"])
        dialog = self.a11y.wait_dialog(self.prog, text="Программа позволяет")
        self.assert_dialog(dialog, "", ["OK"], main)
        self.answer(dialog, "OK")

        # A file where the autostart folder belongs: the standard error dialog.
        autostart = self.desk.autostart_dir(create=False)
        with open(autostart, "w"):
            pass
        self.addCleanup(os.remove, autostart)
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        dialog = self.a11y.wait_dialog(self.prog, text="Unable to create folder")
        self.assert_dialog(dialog, "tarvelin", ["OK", "Cancel"], main)
        self.answer(dialog, "OK")
        self.assertTrue(self.prog.running())


class QuietDuringPlayTest(FaultCase):
    """A dialog the program opens by itself never takes the keyboard from a
    game: it waits in the background, urgent, until the user turns to it."""

    def stand_in_game(self):
        """A full-screen window that has the keyboard, in a process named as
        the watched game."""
        folder = os.path.join(self.row_dir, "game")
        os.makedirs(folder)
        exe = os.path.join(folder, self.game_name)
        shutil.copy2(shutil.which("xmessage"), exe)
        game = self.desk.start_program([exe, "-center", "playing"], cwd=folder)
        self.addCleanup(game.stop)
        wid = self.desk.wait_window(self.game_name, pid=None, viewable=True)
        self.desk.make_fullscreen(wid)
        self.desk.activate_window(wid)
        wait_for(lambda: self.desk.active_window() == wid, message="the game has the keyboard")
        return wid

    def error_window(self):
        # The tray icon's window has the program's name for its title too.
        return wait_for(lambda: [w for w in self.desk.find_windows(title="tarvelin", pid=self.prog.pid,
                                                                   viewable=True)
                                 if "_NET_WM_WINDOW_TYPE_DIALOG" in self.desk.window_types(w)],
                        TICK * 2 + 3, message="the error dialog's window")[0]

    def test_a_ticks_error_during_a_game_waits_in_the_task_list(self):
        self.use_folder("game")
        # The switch off fails as the game starts.
        path = self.tools(**{"xfconf-query": '#!/bin/sh\nexit 1\n'})
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        # The window the user had before the game.
        note = self.desk.start_program(["xmessage", "-name", "note", "note"])
        self.addCleanup(note.stop)
        before = self.desk.wait_window("note", pid=None, viewable=True)
        self.desk.activate_window(before)
        wait_for(lambda: self.desk.input_focus() == before, message="the note has the keyboard")
        game = self.stand_in_game()
        dialog = self.error_window()
        self.a11y.wait_dialog(self.prog, text='Command "xfconf-query" failed with exit status 1')
        time.sleep(1)
        # As the panel's task list reads it: listed, flashing, and not over
        # the game, which keeps the keyboard.
        self.assertEqual(self.desk.input_focus(), game)
        self.assertEqual(self.desk.active_window(), game)
        waiting = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL"}
        self.assertEqual(self.desk.window_net_state(dialog) & waiting, set())
        self.assertTrue(self.desk.urgent(dialog))
        # The game ends: the keyboard goes back to the note; the dialog waits.
        self.desk.close_window(game)
        wait_for(lambda: not self.desk.window_viewable(game), message="the game gone")
        wait_for(lambda: self.desk.input_focus() == before, message="the note has the keyboard again")
        time.sleep(1)
        self.assertEqual(self.desk.input_focus(), before)
        self.assertTrue(self.desk.window_viewable(dialog))
        self.assertEqual(self.desk.window_net_state(dialog) & waiting, set())
        self.assertTrue(self.desk.urgent(dialog))
        # Turned to, it takes the keyboard and is no longer urgent. (GTK hands
        # the focus on to a child window of its own: ask the window manager.)
        self.desk.activate_window(dialog)
        wait_for(lambda: self.desk.active_window() == dialog, message="the dialog focused")
        wait_for(lambda: not self.desk.urgent(dialog), message="no longer urgent")
        self.end_row()

    def test_without_a_game_the_dialog_takes_the_keyboard(self):
        self.use_folder("no-game")
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": self.tools(ps=None)})
        dialog = self.error_window()
        wait_for(lambda: self.desk.active_window() == dialog, message="the dialog focused")
        self.assertFalse(self.desk.urgent(dialog))
        self.end_row()


class PanelTrayTest(TarvelinCase):
    """What only the Xfce panel's tray shows: it takes its icons in anew
    whenever compositing changes, and again after a restart."""

    def assert_a_click_opens_the_window(self):
        self.desk.click_tray_icon(self.prog)
        wid = self.desk.wait_window(TITLE, pid=self.prog.pid, viewable=True)
        self.desk.minimize_window(wid)
        wait_for(lambda: not self.desk.window_viewable(wid), message="hidden into the tray again")

    def test_the_icon_stays_through_game_mode_and_a_panel_restart(self):
        self.start(saved_list=self.game_name + "\n")
        embedded = self.icon.window
        game = self.desk.start_fake_game(self.game_name)
        # Tarvelin's own switch: the panel embeds the icon anew, badge and all.
        self.desk.wait_compositor(False)
        wait_for(lambda: self.tray_badge_share() > 0.15, TICK * 2 + 3, message="the badged icon")
        self.assertNotEqual(self.desk.wait_tray_icon(self.prog).window, embedded)
        self.assert_a_click_opens_the_window()
        game.kill()
        self.desk.wait_compositor(True)
        wait_for(lambda: self.tray_badge_share() == 0, TICK * 2 + 3, message="the plain icon")
        self.assert_a_click_opens_the_window()
        self.desk.restart_panel()
        self.assert_a_click_opens_the_window()
        self.assertEqual([icon.pid for icon in self.desk.tray_icons()], [self.prog.pid])


class TrayTest(TarvelinCase):
    shared_desktop = True

    def tooltips(self):
        return [w for w in self.desk.find_windows(pid=self.prog.pid, viewable=True)
                if "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.desk.window_types(w)]

    def wait_tooltip_text(self):
        # The tooltip is empty until the first tick has set it.
        time.sleep(TICK + 1)

    def test_no_tooltip_while_the_tray_menu_is_open(self):
        self.start(saved_list="nothing\n")
        self.wait_tooltip_text()
        icon = self.desk.click_tray_icon(self.icon, button=3)
        menu = self.a11y.wait_find(self.prog, role="menu item", name="Отобразить", showing=True)
        # A while later the hand on the mouse moves a little, still over the
        # icon: that is when the tooltip would come.
        time.sleep(2)
        x, y = icon.center
        self.desk.move_pointer(x + 2, y + 1)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertEqual(self.tooltips(), [], "a tooltip over the open menu")
            time.sleep(0.2)
        self.assertTrue(self.a11y.refresh(self.prog, menu).showing)
        self.desk.key("Escape")
        wait_for(lambda: not self.a11y.find(self.prog, role="menu item", name="Отобразить",
                                            showing=True), message="menu closed")
        # Closed again, resting on the icon shows its tooltip: the check above
        # could have seen one.
        self.desk.move_pointer(10, 500)
        self.desk.move_pointer(*self.icon.center)
        wait_for(self.tooltips, message="the tooltip while the pointer rests on the icon")

    def icon_pixels(self):
        icon = self.desk.wait_tray_icon(self.prog)
        return icon, self.desk.pixels(icon.x, icon.y, icon.width, icon.height)

    def test_game_mode_shows_a_badge_on_the_tray_icon(self):
        self.start(saved_list=self.game_name + "\n")
        icon, plain = self.icon_pixels()
        self.assertEqual(self.tray_badge_share(), 0)

        game = self.desk.start_fake_game(self.game_name)
        wait_for(lambda: self.tray_badge_share() > 0.15, TICK * 2 + 3,
                 message="the badge in game mode")
        self.assertFalse(self.desk.compositing_setting())
        _, badged = self.icon_pixels()
        above_badge = slice(0, icon.width * (icon.height * 2 // 5))
        self.assertEqual(badged[above_badge], plain[above_badge], "the picture itself is unchanged")

        game.kill()
        # The panel takes the icon in anew: the plain picture, wherever it lands.
        wait_for(lambda: self.tray_badge_share() == 0, TICK * 2 + 3,
                 message="the plain icon after game mode")
        self.assertTrue(self.desk.compositing_setting())


if __name__ == "__main__":
    unittest.main()
