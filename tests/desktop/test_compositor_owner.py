"""Game mode where switching xfwm4's compositing would change nothing: another
compositor, no xfwm4 or another window manager, xfwm4 started with its
compositor off. Game mode shows as ever (the log, the badge) and says why
compositing is left as it is; the settings are not written. Where xfwm4
composites, a setting never made is made by the switch. In a Wayland
session the program does not start."""

import os
import unittest

from desktop import wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TICK, TarvelinCase

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "standin_compositor.py")
LOADED = "Настройки загружены."
STARTED = "Мониторинг запущен."
ONLY_XFWM = "Tarvelin переключает только композитинг xfwm4"
PICOM = "Композитингом здесь управляет picom, а %s: он оставлен как есть." % ONLY_XFWM
NO_XFWM = "xfwm4 не запущен: %s, он оставлен как есть." % ONLY_XFWM
OPENBOX = "Окнами здесь управляет Openbox, а не xfwm4: %s, он оставлен как есть." % ONLY_XFWM
COMPOSITOR_OFF = ("xfwm4 не выполняет композитинг, хотя в его настройках он включён (например, "
                  "xfwm4 запущен с --compositor=off): Tarvelin оставляет его как есть.")
WAYLAND = ("tarvelin: Tarvelin works in an X11 Xfce session, where it switches xfwm4's "
           "compositing; this is a Wayland session, where it can switch nothing\n")


class CompositorCase(TarvelinCase):
    shared_desktop = True

    def standin(self, *args):
        """Another program holding the compositing selection (and, with
        --window-manager, standing as the window manager)."""
        p = self.desk.start_program(["/usr/bin/python3", STANDIN] + list(args), name="standin")
        self.addCleanup(p.stop)
        wait_for(lambda: "ready" in p.output() or not p.running(),
                 message="the stand-in compositor to be ready")
        self.assertTrue(p.running(), p.errors())
        return p

    def play_untouched(self, note):
        """A game's round in which game mode shows and says note, and
        compositing is not switched: the setting stays as it was."""
        setting = self.desk.compositing_setting()
        owner = self.desk.selection_owner("_NET_WM_CM_S0")
        self.start(saved_list=self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        self.addCleanup(game.stop)
        self.show()
        self.wait_log([self.activation, note])
        wait_for(lambda: self.tray_badge_share() > 0.15, message="the badged icon")
        game.kill()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        wait_for(lambda: self.tray_badge_share() == 0, message="the plain icon")
        self.assertEqual(self.log(), [LOADED, STARTED, self.activation, note, NONE_LEFT, DEACTIVATION])
        self.assertEqual(self.desk.compositing_setting(), setting)
        self.assertEqual(self.desk.selection_owner("_NET_WM_CM_S0"), owner)
        self.assertEqual(self.a11y.dialogs(self.prog), [])
        self.assertEqual(self.markers(), {})


class BesideXfwm4Test(CompositorCase):
    """xfwm4 runs, composites as its setting says."""

    def test_another_compositor_is_named_and_left_alone(self):
        self.desk.set_compositing(False)
        self.desk.wait_compositor(False)
        self.standin("picom")
        self.play_untouched(PICOM)

    def test_a_setting_never_made_is_made_by_the_switch(self):
        self.desk.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/use_compositing", "-r"])
        self.assertIsNone(self.desk.compositing_setting())
        # xfwm4's default: it still composites.
        self.assertTrue(self.desk.compositor_active())
        self.start(saved_list=self.game_name + "\n")
        game = self.desk.start_fake_game(self.game_name)
        self.addCleanup(game.stop)
        wait_for(lambda: self.desk.compositing_setting() is False, TICK * 2 + 3,
                 message=lambda: "use_compositing made, false; %r %s"
                 % (self.desk.compositing_setting(), self.prog.errors()))
        self.desk.wait_compositor(False)
        game.kill()
        wait_for(lambda: self.desk.compositing_setting() is True, TICK * 2 + 3,
                 message="use_compositing true")
        self.desk.wait_compositor(True)
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED, self.activation, NONE_LEFT, DEACTIVATION])
        self.assertEqual(self.a11y.dialogs(self.prog), [])

    def test_a_wayland_session_is_refused(self):
        self.desk.set_compositing(True)
        for variables in ({"XDG_SESSION_TYPE": "wayland"}, {"WAYLAND_DISPLAY": "wayland-0"}):
            with self.subTest(**variables):
                with open(self.list_path, "w") as f:
                    f.write(self.game_name + "\n")
                prog = self.start(extra_env=variables, wait_icon=False)
                self.assertEqual(prog.wait(), 1)
                self.assertEqual(prog.errors(), WAYLAND)
                self.assertIsNone(self.desk.tray_icon(prog))
                self.assertEqual(sorted(os.listdir(self.dir)), ["spisok.txt", "tarvelin"])
                self.assertEqual(self.markers(), {})
                self.assertTrue(self.desk.compositing_setting())


class Xfwm4WithoutCompositorTest(CompositorCase):
    # A desktop of its own: the shared one waits for xfwm4 to composite.
    shared_desktop = False
    desktop_options = {"compositor": False}

    def test_xfwm4_started_with_its_compositor_off_is_left_alone(self):
        self.assertTrue(self.desk.compositing_setting())
        self.assertFalse(self.desk.compositor_active())
        self.play_untouched(COMPOSITOR_OFF)


class WithoutXfwm4Test(CompositorCase):
    """A session whose windows xfwm4 does not manage; xfconfd runs."""
    desktop_options = {"window_manager": False}

    def test_no_window_manager_with_the_setting_kept(self):
        # Kept from an Xfce session.
        self.desk.set_compositing(True)
        self.play_untouched(NO_XFWM)

    def test_no_window_manager_and_no_setting(self):
        self.desk.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/use_compositing", "-r"], check=False)
        self.play_untouched(NO_XFWM)

    def test_another_window_manager(self):
        self.desk.set_compositing(True)
        self.standin("openbox", "--window-manager", "Openbox", "--no-compositing")
        self.play_untouched(OPENBOX)


if __name__ == "__main__":
    unittest.main()
