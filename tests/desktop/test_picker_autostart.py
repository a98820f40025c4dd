"""The process picker and the autostart entry of the real program."""

import os
import shutil
import subprocess
import unittest

from desktop import wait_for
from tarvelin_case import TarvelinCase

ENTRY = ("[Desktop Entry]\nType=Application\nExec=%s\nHidden=false\n"
         "X-GNOME-Autostart-enabled=true\nName=Tarvelin\n")


class PickerTest(TarvelinCase):
    def list_box(self):
        return self.a11y.get(self.prog, role="table")

    def test_plus_lists_running_names_and_a_click_appends_one(self):
        upper, twin, picked = (self.desk.game_name(base) for base in ("Zgame", "aagame", "abgame"))
        for name in (upper, twin, twin, picked):
            self.desk.start_fake_game(name)
        # Names enough before the picked one to push it out of view, even
        # when no other run's games are there to do it.
        for n in range(12):
            self.desk.start_fake_game(self.desk.game_name("aaa%02d" % n))
        self.start()
        self.show()
        self.a11y.set_text(self.prog, "steam", node=self.memo(0))
        self.a11y.press(self.prog, role="push button", name="+")
        wait_for(lambda: self.list_box().showing, message="list shown")
        names = [row[0] for row in wait_for(lambda: self.a11y.list_items(self.prog, node=self.list_box()),
                                            message="names listed")]
        self.assertIn(upper, names)
        self.assertEqual(names.count(twin), 2)
        self.assertIn("tarvelin", names)
        self.assertNotIn("CMD", names)
        self.assertFalse([n for n in names if len(n.encode()) <= 2], names)
        # Other programs' names may be any bytes; the order of our own shows
        # the sort (case aside).
        ours = [n for n in names if n in (upper, twin, picked)]
        self.assertEqual(ours, [twin, twin, picked, upper])

        # A click on the name, as a user would, below the first row, wherever
        # the other programs' names put it: scrolled into view first. (The
        # click also gives the list the focus, which must not pick row 0.)
        self.assertGreater(names.index(picked), 0)
        cell = self.scroll_into_view(self.list_box(), names.index(picked))
        self.assertEqual(cell.name, picked)
        x, y, w, h = cell.extents
        self.desk.click(x + min(w, 40) // 2, y + h // 2)
        wait_for(lambda: not self.list_box().showing, message="list hidden after the pick")
        self.assertEqual(self.watch_list(), "steam\n%s\n" % picked)
        self.assertTrue(self.apply_button().sensitive)
        self.assertEqual(self.log()[-1], "Нажмите \"Применить\".")
        self.assertFalse(os.path.exists(self.list_path), "picking saves nothing")

    def test_the_window_answers_while_the_pickers_ps_works(self):
        # A ps that waits until the test lets it go, saying so on standard
        # error meanwhile (progress, for the program's limits).
        tools = os.path.join(self.case_dir, "bin")
        os.makedirs(tools)
        started, release = (os.path.join(self.case_dir, name) for name in ("ps-started", "ps-release"))
        with open(os.path.join(tools, "ps"), "w") as f:
            f.write("#!/bin/sh\n: >'%s'\nwhile [ ! -e '%s' ]; do echo waiting >&2; sleep 0.2; done\n"
                    "exec '%s' \"$@\"\n" % (started, release, shutil.which("ps")))
        os.chmod(os.path.join(tools, "ps"), 0o755)
        os.symlink(shutil.which("xfconf-query"), os.path.join(tools, "xfconf-query"))
        self.start(extra_env={"PATH": tools})
        self.show()
        self.a11y.press(self.prog, role="push button", name="+")
        wait_for(lambda: os.path.exists(started), message="ps started")
        # While ps works: a second start is answered, the window read, the
        # picker open and still empty.
        second = self.desk.start_program([self.exe], cwd=self.dir)
        self.addCleanup(second.stop)
        self.assertEqual((second.wait(), second.errors()), (0, ""))
        self.assertTrue(self.list_box().showing)
        self.assertEqual(self.a11y.list_items(self.prog, node=self.list_box()), [])
        with open(release, "w"):
            pass
        names = [row[0] for row in wait_for(lambda: self.a11y.list_items(self.prog, node=self.list_box()),
                                            message="names listed")]
        self.assertIn("tarvelin", names)


class AutostartTest(TarvelinCase):
    folder_name = "my games"

    def entry_path(self):
        return os.path.join(self.desk.home, ".config", "autostart", "tarvelin.desktop")

    def test_the_entry_is_written_once(self):
        # A file of that name beside the program is the user's: never touched.
        tmp = os.path.join(self.dir, "tmp")
        with open(tmp, "w") as f:
            f.write("mine\n")
        # A new account: no autostart folder yet.
        self.assertFalse(os.path.exists(self.desk.autostart_dir(create=False)))
        self.start()
        self.show()
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        self.wait_log(["Ярлык в автозагрузке создан."])
        with open(self.entry_path()) as f:
            written = f.read()
        self.assertEqual(os.stat(os.path.dirname(self.entry_path())).st_mode & 0o777, 0o700)
        self.assertEqual(written, ENTRY % ('"%s"' % self.exe))
        check = subprocess.run(["desktop-file-validate", self.entry_path()], capture_output=True)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, b""))

        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        dialog = self.a11y.wait_dialog(self.prog, text="Программа уже прописана в автозагрузку.")
        self.answer(dialog, "OK")
        with open(self.entry_path()) as f:
            self.assertEqual(f.read(), written)
        self.assertEqual(self.log(), ["Ярлык в автозагрузке создан."])
        with open(tmp) as f:
            self.assertEqual(f.read(), "mine\n")


if __name__ == "__main__":
    unittest.main()
