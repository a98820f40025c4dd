"""Shared set-up for tests that run the built tarvelin on a headless desktop.

Each test gets its own Desktop and its own program folder holding a copy of
the executable (the program keeps its list beside itself), started as a
user would start it.  A class with shared_desktop = True runs all its tests
on one Desktop (made with desktop_options), each test in a folder of its own:
for rows that cannot disturb each other and only cost start-up time."""

import os
import re
import shutil
import unittest

from desktop import A11yNotFound, Desktop, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
TARVELIN = os.environ.get("TARVELIN", os.path.join(HERE, "..", "..", "build", "tarvelin"))
TITLE = "Tarvelin v1.2 beta"
STAMP = re.compile(r"^([01]\d|2[0-3]):[0-5]\d:[0-5]\d: ")
TICK = 5.0  # the monitor's period, for bounds on waits
NONE_LEFT = "Не найдено ни одного запущенного процесса из списка..."
DEACTIVATION = "Деактивация игрового режима."
INT_MIN = -2 ** 31  # where an accessible cell out of view lies
ERROR_TAIL = ("Press OK to ignore and risk data corruption.", "Press Cancel to kill the program.")


class TarvelinCase(unittest.TestCase):
    folder_name = "prog"
    shared_desktop = False
    desktop_options = {}
    _shared = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._shared = None
        if cls.shared_desktop:
            cls._shared = Desktop(**cls.desktop_options).start()
            cls.addClassCleanup(cls._shared.stop)
            cls._cases = 0

    def setUp(self):
        if self._shared is not None:
            self.desk = self._shared
            type(self)._cases += 1
            # A folder per test: what one test leaves cannot meet the next.
            self.case_dir = os.path.join(self.desk.tmp, "case%02d" % self._cases)
            os.makedirs(self.case_dir)
            os.chmod(self.case_dir, 0o755)
            if self.desk.window_manager:
                self.desk.set_compositing(True)
                self.desk.wait_compositor(True)
            # The compositing marker is the session's: one an earlier test
            # left would put this one's start in game mode.
            shutil.rmtree(self.marker_dir(), ignore_errors=True)
        else:
            self.desk = Desktop(**self.desktop_options).start()
            self.addCleanup(self.desk.stop)
            self.case_dir = self.desk.tmp
        self.a11y = self.desk.a11y
        self.dir = os.path.join(self.case_dir, self.folder_name)
        os.makedirs(self.dir)
        self.exe = os.path.join(self.dir, "tarvelin")
        shutil.copy2(TARVELIN, self.exe)
        self.list_path = os.path.join(self.dir, "spisok.txt")
        self.prog = None
        # The fake game's name: unique to this desktop, since ps -A also
        # lists other test runs' games.
        self.game_name = self.desk.game_name("glxgears")
        self.activation = "Найден процесс %s. Активация игрового режима." % self.game_name

    # -- the program ----------------------------------------------------------

    def start(self, saved_list=None, extra_env=None, wait_icon=True, user=None):
        if saved_list is not None:
            with open(self.list_path, "w") as f:
                f.write(saved_list)
        # Started from elsewhere: the list must be found beside the executable.
        self.prog = self.desk.start_program([self.exe], cwd=self.desk.tmp, extra_env=extra_env,
                                            user=user)
        self.addCleanup(self.prog.stop)
        if wait_icon:
            self.icon = self.desk.wait_tray_icon(self.prog)
        return self.prog

    def show(self):
        """A tray click, then the window as the window manager has it."""
        self.desk.click_tray_icon(self.icon)
        wid = self.desk.wait_window(TITLE, pid=self.prog.pid, viewable=True)
        self.a11y.wait_find(self.prog, role="frame", name=TITLE, showing=True)
        return wid

    def kill_by_tray_menu(self):
        """Right-click the tray icon and click "Убить"; the program ends with 0."""
        self.desk.click_tray_icon(self.icon, button=3)
        item = self.a11y.wait_find(self.prog, role="menu item", name="Убить", showing=True)
        x, y, width, height = item.extents
        self.desk.click(x + width // 2, y + height // 2)
        self.assertEqual(self.prog.wait(), 0)

    def tray_badge_share(self):
        """The share of the tray icon's lower right quarter in the orange of
        the game-mode badge (0 on the plain icon)."""
        icon = self.desk.wait_tray_icon(self.prog)
        pixels = self.desk.pixels(icon.x, icon.y, icon.width, icon.height)
        quarter = [pixels[y * icon.width + x]
                   for y in range(icon.height // 2, icon.height)
                   for x in range(icon.width // 2, icon.width)]
        return sum(1 for r, g, b in quarter if r > 200 and 60 < g < 140 and b < 60) / len(quarter)

    def frame_corner(self, wid):
        geometry = self.desk.window_geometry(wid)
        left, _, top, _ = self.desk.frame_extents(wid)
        return geometry.x - left, geometry.y - top

    def marker_dir(self):
        """Where the program keeps its compositing markers, one per session."""
        return os.path.join(self.desk.state_home, "tarvelin")

    def markers(self):
        """The compositing markers there are, and what each says."""
        found = {}
        if os.path.isdir(self.marker_dir()):
            for name in os.listdir(self.marker_dir()):
                with open(os.path.join(self.marker_dir(), name)) as f:
                    found[name] = f.read()
        return found

    # -- what the window shows ---------------------------------------------------

    def memo(self, index):
        return self.a11y.get(self.prog, role="text", index=index)

    def watch_list(self):
        return self.a11y.text(self.prog, node=self.memo(0))

    def log(self):
        """The log's messages, each line's time stamp checked and cut off."""
        text = self.a11y.text(self.prog, node=self.memo(1))
        lines = text.split("\n") if text else []
        for line in lines:
            self.assertRegex(line, STAMP)
        return [line[10:] for line in lines]

    def wait_log(self, messages, timeout=TICK * 2 + 3):
        """Wait until the log ends with messages; returns the whole log."""
        messages = list(messages)
        return wait_for(lambda: self.log()[-len(messages):] == messages and self.log(),
                        timeout, message=lambda: "log ending with %r; log is %r"
                        % (messages, self.log()))

    def apply_button(self):
        return self.a11y.get(self.prog, role="push button", name="Применить")

    def edit_list(self, text):
        """Type a new watch list; the edit enables Apply."""
        self.a11y.set_text(self.prog, text, node=self.memo(0))
        wait_for(lambda: self.apply_button().sensitive, message="Apply enabled by the edit")

    def apply(self):
        """Press Apply and wait until it is disabled again (saved)."""
        self.a11y.press(self.prog, node=self.apply_button())
        wait_for(lambda: not self.apply_button().sensitive, message="Apply disabled")

    def scroll_into_view(self, table, row):
        """Turn the mouse wheel over the list until row is wholly in view, as
        a person would, and return its cell. The cell is looked up anew
        after each turn (a tree view makes its cells anew as it scrolls),
        and each turn waits for the list to move; wherever the list puts the
        row, one way or the other finds it."""
        tx, ty, tw, th = table.extents
        bars = [bar for bar in self.a11y.find_all(self.prog, role="scroll bar", within=table.path[:-1])
                if "vertical" in bar.states]
        down, turned = True, 0
        while True:
            cell = self.a11y.cell(self.prog, row, node=table)
            x, y, w, h = cell.extents
            if ty <= y and y + h <= ty + th:
                return cell
            self.assertTrue(bars, "row %d (%r) is out of view, and the list does not scroll" % (row, cell.name))
            value, lowest, highest = self.a11y.value(self.prog, node=bars[0])
            if y != INT_MIN:
                down = y > ty
            # The bar's value is the top of the view: the bottom is reached
            # a list's height short of its maximum.
            if (down and value + th >= highest) or (not down and value <= lowest):
                # At that end: the other way, once.
                turned += 1
                self.assertLess(turned, 3, "row %d (%r) never came into view" % (row, cell.name))
                down = not down
                continue
            self.desk.click(tx + tw // 2, ty + th // 2, button=5 if down else 4)
            wait_for(lambda: self.a11y.value(self.prog, node=bars[0])[0] != value,
                     message="the list moved by a turn of the wheel")

    # -- dialogs -----------------------------------------------------------------

    def wait_error(self, message, timeout=TICK * 2 + 3):
        """The standard error dialog for message; checks its text and title."""
        dialog = self.a11y.wait_dialog(self.prog, text=message, timeout=timeout)
        text = "\n".join(dialog.texts)
        self.assertIn(message + ("" if message.endswith(".") else ".") + "\n\n"
                      + "\n".join(ERROR_TAIL), text)
        self.assertEqual(dialog.node.name, "Error")
        self.assertTrue(self.desk.find_windows(title="tarvelin", pid=self.prog.pid, viewable=True))
        self.assertEqual(sorted(dialog.buttons), ["Cancel", "OK"])
        return dialog

    def click_at(self, node):
        """Click the middle of a control, as a user does with the mouse."""
        x, y, width, height = node.extents
        self.desk.click(x + width // 2, y + height // 2)

    def click_menu(self, path):
        """Open the window's menu and click its entries by name, with the
        mouse. Where a dialog follows and the program runs as another user,
        an action asked through AT-SPI will not do: GTK 3 runs it inside its
        bridge's handling of the bus, and a dialog waiting there holds the
        bus up for a client that cannot reach the program directly."""
        for name in path:
            # An entry that opens a submenu is a "menu" itself.
            self.click_at(wait_for(
                lambda: (self.a11y.find(self.prog, role="menu", name=name, showing=True)
                         or self.a11y.find(self.prog, role="menu item", name=name, showing=True)),
                message="menu entry %r shown" % name))

    def answer(self, dialog, button):
        self.a11y.press(self.prog, role="push button", name=button, within=dialog.node)
        wait_for(lambda: not self.prog.running() or not self.a11y.dialogs(self.prog),
                 message="dialog closed", ignore=(A11yNotFound,))
