"""The window and the tray of the real program on xfwm4. Quitting is
test_exits's; the help text is the GUI tests', its dialog test_tray_dialogs's."""

import unittest

from desktop import wait_for
from tarvelin_case import TarvelinCase, TITLE

class TrayAndWindowTest(TarvelinCase):
    def test_starts_hidden_and_lives_in_the_tray(self):
        self.start()
        self.assertTrue(self.icon.viewable)
        self.assertEqual(self.desk.find_windows(title=TITLE, pid=self.prog.pid, viewable=True), [])
        corner = (1280 - 515, 1024 - 402)

        wid = self.show()
        self.assertEqual(self.frame_corner(wid), corner)
        geometry = self.desk.window_geometry(wid)
        self.assertEqual((geometry.width, geometry.height), (495, 322))
        wait_for(lambda: self.desk.active_window() == wid, message="window focused")
        # First start, no list: an empty log and a disabled Apply.
        self.assertEqual(self.log(), [])
        self.assertFalse(self.apply_button().sensitive)

        # Minimising hides it into the tray, not the task bar.
        for restore in ("click", "menu"):
            self.desk.minimize_window(wid)
            wait_for(lambda: self.desk.window_wm_state(wid) == "withdrawn",
                     message="window withdrawn after minimise")
            self.assertFalse(self.desk.window_viewable(wid))
            self.assertTrue(self.desk.wait_tray_icon(self.prog).viewable)
            if restore == "click":
                self.desk.click_tray_icon(self.icon)
            else:
                self.desk.click_tray_icon(self.icon, button=3)
                self.a11y.activate_menu(self.prog, ["Отобразить"])
            wait_for(lambda: self.desk.window_viewable(wid), message="restored by " + restore)
            self.assertEqual(self.frame_corner(wid), corner)
            wait_for(lambda: self.desk.active_window() == wid, message="focused after " + restore)
        self.assertTrue(self.prog.running())


class StartUpTest(TarvelinCase):
    def test_a_saved_list_is_loaded_and_monitoring_starts(self):
        self.start(saved_list="glxgears\nsteam\n")
        self.show()
        self.assertEqual(self.log(), ["Настройки загружены.", "Мониторинг запущен."])
        self.assertEqual(self.watch_list(), "glxgears\nsteam\n")
        self.assertFalse(self.apply_button().sensitive)


if __name__ == "__main__":
    unittest.main()
