"""The window under the keyboard and the mouse: focus, Tab, the picker's keys
and the log's scroll position, with real key presses and clicks, read back
through AT-SPI."""

import unittest

from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TarvelinCase, TICK, TITLE

PRESS_APPLY = "Нажмите \"Применить\"."


class KeyboardCase(TarvelinCase):
    shared_desktop = True

    def show_focused(self):
        wid = self.show()
        wait_for(lambda: self.desk.active_window() == wid, message="window focused")
        return wid

    def click_node(self, node):
        # A list's cell can be wider than the list: click near its left.
        x, y, w, h = node.extents
        self.desk.click(x + min(w, 40) // 2, y + h // 2)

    def type_text(self, text):
        self.desk.key(*["space" if c == " " else c for c in text])

    def focused(self):
        """Which of the window's controls has the keyboard focus."""
        controls = {"editor": self.memo(0), "log": self.memo(1),
                    "apply": self.apply_button(), "plus": self.plus_button()}
        if self.list_box().showing:
            controls["list"] = self.list_box()
        names = [name for name, node in controls.items()
                 if "focused" in self.a11y.states(self.prog, node=node)]
        return names[0] if len(names) == 1 else tuple(names)

    def wait_focus(self, name, what):
        wait_for(lambda: self.focused() == name,
                 message=lambda: "focus on the %s %s; it is on %r" % (name, what, self.focused()))

    def plus_button(self):
        return self.a11y.get(self.prog, role="push button", name="+")

    def list_box(self):
        return self.a11y.get(self.prog, role="table")

    def open_picker(self):
        self.click_node(self.plus_button())
        wait_for(lambda: self.list_box().showing, message="list shown")
        return wait_for(lambda: [r[0] for r in self.a11y.list_items(self.prog, node=self.list_box())],
                        message="names listed")

    def row(self, names, name):
        """name's cell in the picker that lists names, scrolled into view."""
        cell = self.scroll_into_view(self.list_box(), names.index(name))
        self.assertEqual(cell.name, name)
        return cell


class ScreenReaderTest(KeyboardCase):
    def test_every_control_has_a_name_or_a_label_a_screen_reader_can_say(self):
        self.start()
        self.show_focused()
        label = ("label", "Список процессов:")
        # (control, its accessible name, its description, relation, targets)
        rows = [("the editor", self.memo(0), "", "", "ATSPI_RELATION_LABELLED_BY", [label]),
                ("the log", self.memo(1), "Журнал событий", "", None, None),
                ("the process list", self.list_box(), "Запущенные программы", "", None, None),
                ("+", self.plus_button(), "+",
                 "Показать запущенные программы, чтобы выбрать из них игру", None, None)]
        for row, node, name, description, relation, targets in rows:
            with self.subTest(row):
                self.assertEqual(node.name, name)
                self.assertEqual(node.description, description)
                if relation:
                    self.assertEqual(self.a11y.relations(self.prog, node=node).get(relation), targets)
        self.assertEqual(self.a11y.relations(self.prog, role="label", name=label[1]).get(
            "ATSPI_RELATION_LABEL_FOR"), [("text", "")])
        # The tray icon's window carries its title.
        self.assertEqual(self.desk.window_title(self.icon.window), "Tarvelin")


class FocusTest(KeyboardCase):
    def test_tab_moves_along_the_focus_order_and_apply_leaves_the_focus_in_the_editor(self):
        self.start()
        self.show_focused()
        self.click_node(self.memo(0))
        self.wait_focus("editor", "after a click in it")
        self.type_text("mygame")
        wait_for(lambda: self.watch_list() == "mygame", message="typed into the editor")

        # Forward from the editor: the log, then "+"; the editor keeps no tab.
        for expected in ("log", "plus"):
            self.desk.key("Tab")
            self.wait_focus(expected, "after Tab")
        self.assertEqual(self.watch_list(), "mygame")
        # Back again to Apply, the control before the editor.
        for expected in ("log", "editor", "apply"):
            self.desk.key("shift+Tab")
            self.wait_focus(expected, "after Shift+Tab")
        self.desk.key("space")
        wait_for(lambda: not self.apply_button().sensitive, message="applied from the keyboard")
        with open(self.list_path, "rb") as f:
            self.assertEqual(f.read(), b"mygame")
        # The disabled button cannot keep the focus: the editor has it.
        self.wait_focus("editor", "after Apply")
        self.type_text("2")
        wait_for(lambda: self.watch_list() == "mygame2", message="typing goes on in the editor")


class PickerKeysTest(KeyboardCase):
    def test_keys_after_a_pick_go_to_the_editor_at_its_end(self):
        picked = self.desk.game_name("aapick")
        self.desk.start_fake_game(picked)
        self.start()
        self.show_focused()
        self.a11y.set_text(self.prog, "steam", node=self.memo(0))
        # The caret stays at the start of the editor: the pick must move it.
        names = self.open_picker()
        self.click_node(self.row(names, picked))
        wait_for(lambda: not self.list_box().showing, message="list hidden after the pick")
        self.wait_focus("editor", "after the pick")
        self.type_text("abc")
        wait_for(lambda: self.watch_list().endswith("abc"), message="typed after the pick")
        self.assertEqual(self.watch_list(), "steam\n%s\nabc" % picked)
        self.assertEqual(self.log(), [PRESS_APPLY])

    def test_escape_hides_the_list_without_picking(self):
        self.start()
        self.show_focused()
        self.a11y.set_text(self.prog, "steam\n", node=self.memo(0))
        self.apply()
        log = self.log()
        self.open_picker()
        self.desk.key("Escape")
        wait_for(lambda: not self.list_box().showing, message="list hidden by Escape")
        self.wait_focus("editor", "after Escape")
        self.assertEqual(self.watch_list(), "steam\n")
        self.assertEqual(self.log(), log)
        self.assertFalse(self.apply_button().sensitive)
        # Escape with the list hidden does nothing at all.
        self.desk.key("Escape")
        self.assertTrue(self.desk.window_viewable(self.desk.wait_window(TITLE, pid=self.prog.pid)))
        self.assertEqual(self.watch_list(), "steam\n")

    def test_the_list_has_no_type_ahead_search(self):
        names = [self.desk.game_name(base) for base in ("qqone", "qqtwo")]
        for name in names:
            self.desk.start_fake_game(name)
        self.start()
        self.show_focused()
        self.open_picker()
        # Into the list by keyboard, then letters: nothing is searched,
        # selected or picked.
        self.desk.key("Tab")
        self.wait_focus("list", "after Tab from \"+\"")
        before = self.watch_list()
        self.type_text("qq")
        self.assertEqual(len(self.a11y.find_all(self.prog, role="text", showing=True)), 2,
                         "no search box beside the editor and the log")
        self.assertEqual(self.watch_list(), before)
        self.assertTrue(self.list_box().showing)
        # Keyboard selection still picks.
        self.desk.key("Down")
        wait_for(lambda: not self.list_box().showing, message="list hidden after a keyboard pick")
        self.assertEqual(self.log()[-1:], [PRESS_APPLY])
        self.wait_focus("editor", "after a keyboard pick")


class LogScrollTest(KeyboardCase):
    def game_comes_and_goes(self):
        game = self.desk.start_fake_game(self.game_name)
        wait_for(lambda: self.desk.compositing_setting() is False, TICK * 2 + 3,
                 message="game mode on")
        game.kill()
        wait_for(lambda: self.desk.compositing_setting() is True, TICK * 2 + 3,
                 message="game mode off")

    def assert_newest_line_in_view(self, when):
        pane = self.memo(1).extents
        x, y, w, h = self.a11y.char_extents(self.prog, -1, node=self.memo(1))
        self.assertTrue(pane[1] <= y and y + h <= pane[1] + pane[3],
                        "%s: the last character at y %d..%d, the pane shows %d..%d"
                        % (when, y, y + h, pane[1], pane[1] + pane[3]))

    def test_the_newest_line_is_in_view_whenever_the_window_is_shown(self):
        self.start(saved_list=self.game_name + "\n")
        # Lines enough to overflow the pane, all logged while it is hidden.
        for _ in range(2):
            self.game_comes_and_goes()
        wid = self.show()
        self.assertEqual(len(self.log()), 8)
        self.assertEqual(self.log()[-2:], [NONE_LEFT, DEACTIVATION])
        self.assert_newest_line_in_view("first show")

        self.desk.minimize_window(wid)
        wait_for(lambda: not self.desk.window_viewable(wid), message="hidden by minimise")
        self.game_comes_and_goes()
        self.show()
        self.assertEqual(len(self.log()), 11)
        self.assert_newest_line_in_view("shown again")


if __name__ == "__main__":
    unittest.main()
