"""Proves the desktop fixture against a small GTK 3 probe program.

Run: cd tests/desktop && /usr/bin/python3 -m unittest -v test_fixture
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from desktop import (A11yNotFound, Desktop, DesktopError, WaitTimeout,
                     wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE_SOURCE = os.path.join(HERE, "probe", "probe.c")
TITLE = "Fixture Probe"


def build_probe(folder):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"],
                           capture_output=True, text=True, check=True).stdout.split()
    exe = os.path.join(folder, "probe")
    r = subprocess.run(["gcc", "-Wall", "-Wno-deprecated-declarations", "-o", exe,
                        PROBE_SOURCE] + flags, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("probe did not build:\n" + r.stderr)
    return exe


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG: %r" % head[:8]
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-format", "%%[fx:int(255*p{%d,%d}.r)],"
                          "%%[fx:int(255*p{%d,%d}.g)],%%[fx:int(255*p{%d,%d}.b)]"
                          % (x, y, x, y, x, y), "info:-"],
                         capture_output=True, text=True, check=True, timeout=30).stdout
    return tuple(int(v) for v in out.split(","))


class ProbeTest(unittest.TestCase):
    """Each test gets a fresh Desktop, so several run one after another."""

    @classmethod
    def setUpClass(cls):
        cls.build_dir = tempfile.mkdtemp(prefix="probe-build-")
        cls.probe = build_probe(cls.build_dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build_dir, ignore_errors=True)

    def setUp(self):
        self.desk = Desktop().start()
        self.addCleanup(self.desk.stop)
        self.prog = self.desk.start_program([self.probe])
        self.prog.wait_output("ready")

    def show_window(self):
        self.desk.click_tray_icon(self.desk.wait_tray_icon(self.prog))
        self.prog.wait_output("clicked")
        return self.desk.wait_window(TITLE, pid=self.prog)

    def test_icon_embeds_and_left_click_shows_window(self):
        desk, prog = self.desk, self.prog
        icon = desk.wait_tray_icon(prog)
        self.assertEqual(icon.pid, prog.pid)
        self.assertEqual(icon.wm_class, ("probe", "Probe"))
        # The panel runs along the top edge, 32 px high.
        self.assertLess(icon.y, 32)
        self.assertEqual([i.window for i in desk.tray_icons()], [icon.window])

        # Hidden at start: unmapped, and absent from the accessibility tree.
        self.assertEqual(desk.find_windows(TITLE, viewable=True), [])
        desk.a11y.wait_app(prog)
        self.assertIsNone(desk.a11y.find(prog, role="frame", name=TITLE))

        desk.click_tray_icon(icon, button=1)
        prog.wait_output("clicked")
        win = desk.wait_window(TITLE)
        self.assertEqual(desk.window_pid(win), prog.pid)
        self.assertEqual(desk.window_title(win), TITLE)
        self.assertIn(win, desk.find_windows_xdotool(TITLE))
        wait_for(lambda: desk.active_window() == win, message="probe window focused")

        # The probe moves its frame to (100, 80); the client area sits inside.
        left, right, top, bottom = desk.frame_extents(win)
        self.assertGreater(top, 0)
        geo = desk.window_geometry(win)
        self.assertEqual(geo, (100 + left, 80 + top, 420, 320))
        self.assertIsNotNone(desk.a11y.wait_find(prog, role="frame", name=TITLE))

    def test_right_click_menu_quits_and_icon_goes(self):
        desk, prog = self.desk, self.prog
        desk.click_tray_icon(prog, button=3)
        prog.wait_output("popup: 3")
        self.assertNotIn("clicked", prog.output())
        desk.a11y.wait_find(prog, role="menu item", name="Выход", showing=True)
        desk.a11y.activate_menu(prog, ["Выход"])
        self.assertEqual(prog.wait(), 0)
        self.assertIn("quit: menu\nbye\n", prog.output())
        wait_for(lambda: desk.tray_icon(prog) is None, message="icon to leave the tray")

    def test_text_button_states_and_list_through_atspi(self):
        prog, a11y = self.prog, self.desk.a11y
        self.show_window()
        # Only this desktop's probe is on this desktop's accessibility bus.
        self.assertEqual(a11y.applications(), [("probe", prog.pid)])

        self.assertEqual(a11y.text(prog, role="text"), "Hello from the probe")
        self.assertEqual(a11y.set_text(prog, "Новый текст", role="text"), "Новый текст")
        press = a11y.get(prog, role="push button", name="Press")
        self.assertTrue(press.sensitive and press.showing and press.visible)
        self.assertIn("click", press.actions)
        a11y.press(prog, node=press)
        prog.wait_output("pressed: Новый текст")
        a11y.wait_find(prog, role="label", name="Pressed 1")

        a11y.press(prog, role="check box", name="Lock")
        prog.wait_output("lock: on")
        wait_for(lambda: not a11y.is_sensitive(prog, node=press), message="Press insensitive")
        self.assertIn("checked", a11y.states(prog, role="check box", name="Lock"))

        table = a11y.table(prog, role="table")
        self.assertEqual(table.columns, ["Name", "Value"])
        self.assertEqual(table.rows, [["alpha", "one"], ["beta", "two"], ["игра", "three"]])
        self.assertTrue(a11y.select_row(prog, 2, role="table"))
        self.assertEqual(a11y.selected_rows(prog, role="table"), [2])

        with self.assertRaises(A11yNotFound):
            a11y.get(prog, role="push button", name="No such button")
        with self.assertRaises(A11yNotFound):
            a11y.text("no-such-program", role="text")

    def test_menu_path_opens_dialog_read_and_closed(self):
        desk, prog, a11y = self.desk, self.prog, self.desk.a11y
        self.show_window()
        self.assertEqual(a11y.dialogs(prog), [])
        a11y.activate_menu(prog, ["Опции", "Справка"])
        prog.wait_output("help: open")
        dialog = a11y.wait_dialog(prog, text="Probe help text")
        # A message dialog's accessible name is its kind, not its title.
        self.assertEqual((dialog.node.role, dialog.node.name), ("alert", "Information"))
        self.assertEqual(dialog.texts, ("Probe help text", "Second line of help"))
        self.assertEqual(dialog.buttons, ("OK",))
        # ... which X shows.
        desk.wait_window("Probe Help", pid=prog)

        a11y.press(prog, role="push button", name="OK", within=dialog.node)
        prog.wait_output("help: closed")
        wait_for(lambda: a11y.dialogs(prog) == [], message="dialog gone")
        self.assertEqual(desk.find_windows("Probe Help", viewable=True), [])

        # Keys go to the focused window: Escape closes the dialog too.
        a11y.activate_menu(prog, ["Опции", "Справка"])
        help_win = desk.wait_window("Probe Help", pid=prog)
        wait_for(lambda: desk.active_window() == help_win, message="dialog focused")
        desk.key("Escape")
        prog.wait_output("help: closed", count=2)
        wait_for(lambda: a11y.dialogs(prog) == [], message="dialog gone")

    def test_iconify_restore_and_close_like_a_user(self):
        desk, prog, a11y = self.desk, self.prog, self.desk.a11y
        win = self.show_window()
        desk.minimize_window(win)
        prog.wait_output("state: iconified")
        wait_for(lambda: not desk.window_viewable(win), message="window unmapped")
        self.assertEqual(desk.window_wm_state(win), "iconic")
        self.assertIn("_NET_WM_STATE_HIDDEN", desk.window_net_state(win))
        # AT-SPI keeps an iconified frame "showing"; "iconified" tells.
        self.assertIn("iconified", a11y.states(prog, role="frame", name=TITLE))

        desk.click_tray_icon(prog)
        prog.wait_output("state: deiconified")
        wait_for(lambda: desk.window_viewable(win), message="window back")
        self.assertEqual(desk.window_wm_state(win), "normal")

        desk.move_window(win, 300, 200)
        left, right, top, bottom = desk.frame_extents(win)
        wait_for(lambda: desk.window_geometry(win)[:2] == (300 + left, 200 + top),
                 message=lambda: "moved; at %s" % (desk.window_geometry(win),))

        desk.minimize_window(win)
        prog.wait_output("state: iconified", count=2)
        desk.activate_window(win)
        prog.wait_output("state: deiconified", count=2)
        wait_for(lambda: desk.active_window() == win, message="window focused")

        desk.close_window(win)
        prog.wait_output("closed\n")
        wait_for(lambda: not desk.window_viewable(win), message="window hidden")
        self.assertTrue(prog.running())

    def test_compositing_follows_xfconf(self):
        desk = self.desk
        self.assertTrue(desk.compositing_setting())
        self.assertTrue(desk.compositor_active())
        desk.set_compositing(False)
        self.assertIs(desk.compositing_setting(), False)
        desk.wait_compositor(False)
        desk.set_compositing(True)
        desk.wait_compositor(True)
        self.assertTrue(desk.compositing_setting())
        self.assertIsNone(desk.xfconf_get("xfwm4", "/no/such/property"))

        # xfconfd was started by the bus: it must see the throw-away HOME.
        xfconfd = [pid for pid, cmd in desk.processes() if "xfconfd" in cmd]
        self.assertEqual(len(xfconfd), 1, desk.processes())
        with open("/proc/%d/environ" % xfconfd[0], "rb") as f:
            env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        self.assertEqual(env[b"HOME"].decode(), desk.home)
        self.assertEqual(env[b"DISPLAY"].decode(), desk.display)

    def test_screenshot_shows_the_icon(self):
        desk = self.desk
        icon = desk.wait_tray_icon(self.prog)
        path = desk.screenshot(os.path.join(desk.tmp, "shot.png"))
        self.assertEqual(png_size(path), desk.screen[:2])
        # The probe's icon is a solid 0x2080e0 square.
        self.assertEqual(pixel(path, *icon.center), (0x20, 0x80, 0xe0))


class FixtureTest(unittest.TestCase):

    def test_wait_for_is_bounded_and_says_why(self):
        self.assertEqual(wait_for(lambda: 7, 1), 7)
        with self.assertRaises(WaitTimeout) as cm:
            wait_for(lambda: 0, 0.2, message=lambda: "the answer")
        self.assertIn("the answer", str(cm.exception))

    def test_environment_and_autostart(self):
        with Desktop(tray=False) as desk:
            env = desk.env({"EXTRA": "1"})
            # GTK 3 joins the accessibility bus by itself: no module to load.
            self.assertNotIn("GTK_MODULES", env)
            self.assertNotIn("NO_AT_BRIDGE", env)
            self.assertEqual(env["DISPLAY"], desk.display)
            self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"], desk.bus_address)
            self.assertTrue(env["HOME"].startswith(desk.tmp))
            self.assertTrue(env["XDG_CONFIG_HOME"].startswith(env["HOME"]))
            self.assertEqual(env["EXTRA"], "1")
            autostart = os.path.join(env["XDG_CONFIG_HOME"], "autostart")
            self.assertFalse(os.path.exists(autostart))
            self.assertEqual(desk.autostart_dir(), autostart)
            self.assertTrue(os.path.isdir(autostart))
            self.assertEqual(desk.tray_icons(), [])

    def test_compositing_can_start_off(self):
        with Desktop(compositing=False, tray=False) as desk:
            self.assertIs(desk.compositing_setting(), False)
            self.assertTrue(desk.selection_owner("WM_S0"))
            self.assertFalse(desk.compositor_active())
            desk.set_compositing(True)
            desk.wait_compositor(True)

    def test_stop_leaves_nothing_behind(self):
        desk = Desktop().start()
        try:
            game = desk.start_fake_game("Long Game Name.exe", seconds=600)
            wait_for(lambda: os.path.exists("/proc/%d/exe" % game.pid))
            self.assertEqual(os.readlink("/proc/%d/exe" % game.pid),
                             os.path.join(os.path.dirname(game.argv[0]), "Long Game Name.exe"))
            with open("/proc/%d/comm" % game.pid) as f:
                self.assertEqual(f.read().strip(), "Long Game Name."[:15])
            desk.a11y.applications()  # brings up the accessibility registry
            procs = desk.processes()
        except BaseException:
            desk.stop()
            raise
        names = " ".join(cmd for _, cmd in procs)
        for part in ("Xvfb", "dbus-daemon", "xfwm4", "xfce4-panel", "xfconfd",
                     "at-spi-bus-launcher", "at-spi2-registryd", "Long Game Name.exe"):
            self.assertIn(part, names)
        display, tmp = desk.display, desk.tmp

        desk.stop()
        self.assertEqual(game.returncode, -15)
        # By id and start time: an id given to another process meanwhile
        # is not one of ours still running.
        self.assertEqual([p for p in procs if not p.ended()], [])
        self.assertEqual(desk.processes(), [])
        self.assertFalse(os.path.exists(tmp))
        self.assertFalse(os.path.exists("/tmp/.X%s-lock" % display.lstrip(":")))
        desk.stop()  # twice is harmless

    def test_failed_start_cleans_up(self):
        desk = Desktop(screen=(10, 10, 7))  # Xvfb refuses depth 7
        with self.assertRaises(DesktopError):
            desk.start()
        self.assertEqual(desk.processes(), [])
        self.assertFalse(os.path.exists(desk.tmp))


if __name__ == "__main__":
    unittest.main()
