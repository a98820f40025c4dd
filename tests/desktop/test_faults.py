"""Faults the real program meets on a real desktop: broken or missing tools,
odd list files, folders it may not write, a home that is not there, a path
full of awkward characters.  Every row checks what the user sees, that the
program goes on (it ends only by Cancel) and that no file is lost or damaged.

Rows that need permissions to bite run the program as an unprivileged user
(root writes anywhere), created when missing; tools are faked by giving the
program a PATH of its own."""

import os
import pwd
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

from desktop import WaitTimeout, wait_for
from tarvelin_case import DEACTIVATION, NONE_LEFT, TARVELIN, TarvelinCase, TICK

GUEST = "tarvelin-test"
LOADED = "Настройки загружены."
STARTED = "Мониторинг запущен."
CREATED = "Ярлык в автозагрузке создан."
ALREADY = "Программа уже прописана в автозагрузку."
AUTOSTART = ["Опции", "В автозагрузку..."]
NOEXEC = object()    # a tool file that is there but may not be run
RUN_ONLY = object()  # a copy of the real tool that may be run but not read (0711)
REAL = object()      # the tool the system has


def ensure_guest():
    """The unprivileged user of the permission rows, made when missing."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("running a program as another user needs root")
    try:
        pwd.getpwnam(GUEST)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", GUEST], check=True)


def homeless_guest(case_class):
    """A user of this run alone whose home, in the password database, is a
    folder that does not exist: one in a fresh temporary folder, which
    nothing else knows of. Removed with the class."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("making a user needs root")
    parent = tempfile.mkdtemp(prefix="tarvelin-homeless-")
    case_class.addClassCleanup(shutil.rmtree, parent, ignore_errors=True)
    os.chmod(parent, 0o755)
    name = "tarvelin-nohome-%d" % os.getpid()
    subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", os.path.join(parent, "home"),
                    "--shell", "/usr/sbin/nologin", name], check=True)
    case_class.addClassCleanup(subprocess.run, ["userdel", name], check=True)
    return name


def snapshot(root):
    """Every entry under root (root itself too): kind, mode, and the bytes
    of a file or the target of a link."""
    def entry(path):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            return ("link", os.readlink(path))
        if stat.S_ISDIR(st.st_mode):
            return ("dir", stat.S_IMODE(st.st_mode))
        if not stat.S_ISREG(st.st_mode):
            # A pipe or a device is never opened: its kind, mode and node.
            return ("special", stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_rdev)
        with open(path, "rb") as f:
            return ("file", stat.S_IMODE(st.st_mode), f.read())
    if not os.path.lexists(root):
        return None
    found = {".": entry(root)}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = entry(path)
    return found


class FaultCase(TarvelinCase):
    """Rows of one test share its Desktop; each row gets a program folder,
    tools and a home of its own."""
    shared_desktop = True

    def use_folder(self, row, folder_name=None):
        """A fresh program folder for row, with its own copy of the program."""
        # One copy runs per session: a row that failed before its end must
        # not leave its program to answer the next row's start.
        if getattr(self, "prog", None) is not None and self.prog.running():
            self.prog.stop()
        self.row_dir = os.path.join(self.case_dir, row)
        self.dir = os.path.join(self.row_dir, folder_name or self.folder_name)
        os.makedirs(self.dir)
        for d in (self.row_dir, self.dir):
            os.chmod(d, 0o755)
        self.exe = os.path.join(self.dir, "tarvelin")
        shutil.copy2(TARVELIN, self.exe)
        self.list_path = os.path.join(self.dir, "spisok.txt")
        self.prog = None
        return self.dir

    def start(self, saved_list=None, extra_env=None, wait_icon=True, user=None):
        # A user's config folder is their own. The guest's program sits in
        # root's folder, so its list is kept there, and root's home would
        # refuse it.
        if user and "XDG_CONFIG_HOME" not in (extra_env or {}):
            config = os.path.join(self.row_dir, "config-" + user)
            if not os.path.isdir(config):
                os.makedirs(config)
                account = pwd.getpwnam(user)
                os.chown(config, account.pw_uid, account.pw_gid)
            extra_env = dict(extra_env or {}, XDG_CONFIG_HOME=config)
        return super().start(saved_list=saved_list, extra_env=extra_env, wait_icon=wait_icon, user=user)

    def save_list(self, text):
        """Write the saved list; returns the folder as it then is."""
        with open(self.list_path, "w") as f:
            f.write(text)
        return snapshot(self.dir)

    def tools(self, **tools):
        """A folder for PATH holding ps and xfconf-query as asked: REAL, None
        (missing), NOEXEC or the text of a script."""
        folder = os.path.join(self.row_dir, "bin")
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o755)
        for name in ("ps", "xfconf-query"):
            self.put_tool(folder, name, tools.get(name, REAL))
        return folder

    @staticmethod
    def put_tool(folder, name, what):
        path = os.path.join(folder, name)
        new = path + ".new"
        if what is None:
            if os.path.lexists(path):
                os.unlink(path)
            return
        if what is REAL:
            os.symlink(shutil.which(name), new)
        elif what is RUN_ONLY:
            shutil.copy(shutil.which(name), new)
            os.chmod(new, 0o711)
        else:
            with open(new, "w") as f:
                f.write("#!/bin/sh\nexit 0\n" if what is NOEXEC else what)
            os.chmod(new, 0o644 if what is NOEXEC else 0o755)
        # A tick that runs now finds the old tool or the new, never half of one.
        os.replace(new, path)

    def game(self):
        game = self.desk.start_fake_game(self.game_name)
        self.addCleanup(game.stop)
        return game

    def assert_compositing(self, on):
        wait_for(lambda: self.desk.compositing_setting() == on,
                 message="use_compositing %s" % on)
        if self.desk.window_manager:
            self.desk.wait_compositor(on)

    def assert_alive(self):
        self.assertTrue(self.prog.running(), "the program ended: %r\n%s"
                        % (self.prog.returncode, self.prog.errors()))

    def assert_no_dialog(self):
        self.assertEqual(self.a11y.dialogs(self.prog), [])

    def play_a_round(self, game, timeout=TICK * 2 + 3):
        """game switches game mode on, and its end off again, with no dialog."""
        self.wait_log([self.activation], timeout=timeout)
        self.assert_compositing(False)
        game.stop()
        self.wait_log([NONE_LEFT, DEACTIVATION], timeout=timeout)
        self.assert_compositing(True)
        self.assert_no_dialog()

    def assert_no_dialog_for(self, seconds):
        """No dialog opens in that time (a tick comes every TICK)."""
        with self.assertRaises(WaitTimeout):
            self.a11y.wait_dialog(self.prog, timeout=seconds)
        self.assert_alive()

    def end_row(self):
        self.assert_alive()
        self.prog.stop()


class ToolFaultTest(FaultCase):
    """ps and xfconf-query missing, broken or lying."""

    def test_ps_faults_are_errors_said_once_until_apply_and_the_program_goes_on(self):
        # One row: each way a command fails has its message checked by the
        # runner's unit tests, and the said-once rule by the GUI tests.
        rows = [
            ("ps missing from PATH", None, 'Executable not found: "ps"'),
        ]
        for n, (row, ps, message) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                path = self.tools(ps=ps)
                before = self.save_list(self.game_name + "\n")
                self.start(extra_env={"PATH": path})
                self.answer(self.wait_error(message), "OK")
                self.assert_alive()
                # Every tick fails alike: no new dialog every five seconds.
                self.assert_no_dialog_for(TICK + 2)
                self.show()
                self.assertEqual(self.log(), [LOADED, STARTED])
                self.assertEqual(snapshot(self.dir), before)
                # Applying the list again says it again, once.
                self.edit_list(self.game_name + "\nsteam\n")
                self.apply()
                self.answer(self.wait_error(message), "OK")
                self.assert_no_dialog_for(TICK + 2)
                self.assertEqual(self.log(), [LOADED, STARTED])
                self.end_row()

    def test_with_only_its_tools_on_path_and_no_image_loader_it_shows_its_icon_and_says_nothing(self):
        # An image loader may start helpers through PATH, print warnings, or
        # be missing: the program asks none.
        self.use_folder("row")
        path = self.tools()
        no_loaders = os.path.join(self.row_dir, "no-image-loaders.cache")
        open(no_loaders, "w").close()
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path, "GDK_PIXBUF_MODULE_FILE": no_loaders})
        # The picture in the tray: its dark face and light game pad, not the
        # panel behind an empty icon.
        face, pad = self.tray_picture_shares()
        self.assertGreater(face, 0.3, "the icon's dark face in the tray")
        self.assertGreater(pad, 0.05, "the icon's light game pad in the tray")
        wid = self.show()
        self.assertIn((128, 128), self.desk.window_icon_sizes(wid), "the window's icon")
        self.play_a_round(self.game())
        self.assertEqual(self.prog.errors(), "")
        self.end_row()

    def tray_picture_shares(self):
        """Shares of the tray icon's pixels in the picture's dark green face
        and in its light green game pad."""
        icon = self.desk.wait_tray_icon(self.prog)
        pixels = self.desk.pixels(icon.x, icon.y, icon.width, icon.height)
        face = sum(1 for r, g, b in pixels if 20 <= r <= 80 and g - r >= 5 and 30 <= g <= 100 and b <= r + 10)
        pad = sum(1 for r, g, b in pixels if r >= 150 and g >= 180 and g - r >= 10 and b <= r + 10)
        return face / len(pixels), pad / len(pixels)

    def test_ps_that_lists_no_process_ends_game_mode_quietly(self):
        rows = [("ps prints only its header", "#!/bin/sh\necho '    PID TTY          TIME CMD'\n"),
                ("ps prints nothing", "#!/bin/sh\n")]
        for n, (row, liar) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                path = self.tools()
                game = self.game()
                before = self.save_list(self.game_name + "\n")
                self.start(extra_env={"PATH": path})
                self.show()
                self.wait_log([self.activation])
                self.assert_compositing(False)

                self.put_tool(path, "ps", liar)
                self.wait_log([NONE_LEFT, DEACTIVATION])
                self.assert_compositing(True)
                self.assertTrue(game.running())
                self.assert_no_dialog()

                # The picker has nothing to offer, and says nothing.
                self.a11y.press(self.prog, role="push button", name="+")
                box = wait_for(lambda: self.a11y.find(self.prog, role="table", showing=True),
                               message="the picker's list shown")
                self.assertEqual(self.a11y.list_items(self.prog, node=box), [])
                self.assert_no_dialog()
                self.assertEqual(self.log(), [LOADED, STARTED, self.activation, NONE_LEFT, DEACTIVATION])
                self.assertEqual(self.watch_list(), self.game_name + "\n")
                self.assertEqual(snapshot(self.dir), before)
                game.stop()
                self.end_row()

    def test_a_compositor_switch_that_cannot_run_is_an_error(self):
        no_bus = "unix:path=" + os.path.join(self.case_dir, "no-bus")
        rows = [
            ("xfconf-query missing from PATH", None, {}, 'Executable not found: "xfconf-query"'),
            # Started outside the session: xfconf-query cannot reach xfconfd,
            # so the setting cannot even be read before the switch.
            ("no session bus", REAL, {"DBUS_SESSION_BUS_ADDRESS": no_bus},
             'Command "xfconf-query" failed with exit status 1'),
        ]
        game = self.game()
        for n, (row, xfconf, env, message) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                env = dict(env, PATH=self.tools(**{"xfconf-query": xfconf}))
                before = self.save_list(self.game_name + "\n")
                self.start(extra_env=env)
                self.answer(self.wait_error(message), "OK")
                # The game runs on and every tick's switch fails alike: said once.
                self.assert_no_dialog_for(TICK + 2)
                self.assert_compositing(True)
                self.show()
                self.assertEqual(self.log(), [LOADED, STARTED])
                self.assertEqual(snapshot(self.dir), before)
                self.end_row()
        self.assertTrue(game.running())

    def test_errors_while_an_error_dialog_is_open_are_dropped(self):
        self.use_folder("row")
        path = self.tools()
        before = self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        # Shown first: the dialog's grab would keep the tray click out.
        self.show()
        self.put_tool(path, "ps", None)
        message = 'Executable not found: "ps"'
        dialog = self.wait_error(message)
        # More errors while it is open: the picker fails twice (AT-SPI reaches
        # its button past the dialog's grab), and two ticks fail alike.
        for _ in range(2):
            self.assertTrue(self.a11y.press(self.prog, role="push button", name="+"))
        time.sleep(2 * TICK)
        self.assert_alive()
        self.assertEqual([d.texts for d in self.a11y.dialogs(self.prog)], [dialog.texts])
        self.answer(dialog, "OK")

        # Later ticks fail alike: their dialog is not opened again and again.
        time.sleep(TICK + 2)
        self.assert_no_dialog()
        # The picker's failure is no tick's: it is shown.
        self.assertTrue(self.a11y.press(self.prog, role="push button", name="+"))
        again = self.wait_error(message)
        self.assertEqual(len(self.a11y.dialogs(self.prog)), 1)
        self.answer(again, "OK")
        self.assert_alive()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertEqual(snapshot(self.dir), before)
        self.end_row()


# xfconf-query that hangs when asked to switch compositing on, and works
# otherwise: a settings daemon stuck at the worst moment.
STUCK_ON = ('#!/bin/sh\ncase "$*" in *use_compositing*"-s true"*) exec /bin/sleep 600;; esac\n'
            'exec /usr/bin/xfconf-query "$@"\n')
# xfconf-query that fails to switch compositing on, and works otherwise.
FAILS_ON = ('#!/bin/sh\ncase "$*" in *use_compositing*"-s true"*) exit 1;; esac\n'
            'exec /usr/bin/xfconf-query "$@"\n')
# A command that neither prints nor works for this long is stopped.
QUIET_LIMIT = 5
STOPPED = 'Command "%s" made no progress for 5 s and was stopped'


NO_MARKER = ("Не удалось сохранить отметку о выключенном композитинге в %s: если программа "
             "завершится аварийно, композитинг останется выключенным.")


class GameModeFaultTest(FaultCase):
    """Game mode when the tools hang, fail or are told to print otherwise."""

    def stuck_children(self):
        """The hung tools' sleeps that still run (the command line's first
        word, not its first letter)."""
        return [cmd for _, cmd in self.desk.processes() if cmd.split()[:2] == ["/bin/sleep", "600"]]

    def assert_no_stuck_children(self):
        # SIGKILL has been sent to them: their end may take a moment.
        wait_for(lambda: self.stuck_children() == [], timeout=10,
                 message=lambda: "stopped tools still running: %r" % self.stuck_children())

    def test_a_stuck_xfconf_query_at_exit_does_not_hold_the_exit(self):
        self.use_folder("row")
        path = self.tools(**{"xfconf-query": STUCK_ON})
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        game = self.game()
        self.assert_compositing(False)
        self.prog.send_signal(signal.SIGTERM)
        # Cut off at the limit; the program still ends by the signal.
        self.assertEqual(self.prog.wait(timeout=QUIET_LIMIT + 5), -signal.SIGTERM)
        self.assertIn(STOPPED % "xfconf-query", self.prog.errors())
        self.assert_no_stuck_children()
        # Still off, and the marker stays for the next start to heal.
        self.assertFalse(self.desk.compositing_setting())
        self.assertEqual(len(self.markers()), 1)
        game.stop()

    def test_a_ps_that_hangs_on_every_tick_never_freezes_the_program(self):
        self.use_folder("row")
        starts = os.path.join(self.row_dir, "ps-starts")
        path = self.tools(ps='#!/bin/sh\n/bin/date +%%s.%%N >> "%s"\nexec /bin/sleep 600\n' % starts)
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        # While ps hangs, the tray's click shows the window and a second
        # start is answered: both before the hung ps is stopped and said so.
        wait_for(lambda: os.path.exists(starts), timeout=TICK + 5, message="the first ps")
        self.show()
        second = self.desk.start_program([self.exe], cwd=self.dir, extra_env={"PATH": path})
        self.assertEqual(second.wait(timeout=QUIET_LIMIT), 0)
        self.assertEqual(self.a11y.dialogs(self.prog), [], "answered while ps still hung")
        dialog = self.wait_error(STOPPED % "ps", timeout=QUIET_LIMIT + 5)
        self.answer(dialog, "OK")
        self.assertEqual(self.log(), [LOADED, STARTED])
        time.sleep(2 * (TICK + QUIET_LIMIT))
        with open(starts) as f:
            times = [float(line) for line in f]
        self.assertGreaterEqual(len(times), 3)
        # A tick that was stopped is never followed at once by the next one.
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertTrue(all(gap > TICK + QUIET_LIMIT - 0.5 for gap in gaps), gaps)
        self.assert_no_dialog()
        self.kill_by_tray_menu()
        self.assert_no_stuck_children()

    def test_ps_format_in_the_environment_changes_nothing(self):
        self.use_folder("row")
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PS_FORMAT": "pid,args", "PS_PERSONALITY": "bsd", "CMD_ENV": "bsd"})
        self.show()
        self.play_a_round(self.game())
        self.end_row()

    def test_a_ticks_dialog_left_open_while_the_switch_back_works_again(self):
        self.use_folder("row")
        path = self.tools(**{"xfconf-query": FAILS_ON})
        self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path})
        # Shown first: the dialog's grab would keep the tray click out.
        self.show()
        game = self.game()
        self.wait_log([self.activation])
        self.assert_compositing(False)
        game.stop()
        dialog = self.wait_error('Command "xfconf-query" failed with exit status 1')
        self.put_tool(path, "xfconf-query", REAL)
        # Ticks go on under the open dialog: compositing comes back meanwhile.
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(True)
        self.assertEqual([d.texts for d in self.a11y.dialogs(self.prog)], [dialog.texts])
        self.answer(dialog, "OK")
        self.assertEqual(self.log().count(DEACTIVATION), 1)
        self.end_row()


class GuestGameModeFaultTest(FaultCase):
    """A program folder its user may not write."""
    desktop_options = {"guest": GUEST}

    @classmethod
    def setUpClass(cls):
        ensure_guest()
        super().setUpClass()

    def test_a_marker_that_cannot_be_written_neither_blocks_game_mode_nor_loses_the_list(self):
        self.use_folder("row")
        before = self.save_list(self.game_name + "\n")
        # Root's folder and root's home, the guest's program: the marker can
        # be written neither beside it nor in the state folder.
        self.start(user=GUEST)
        self.show()
        for n in (1, 2):
            game = self.game()
            wait_for(lambda: self.log().count(self.activation) == n, timeout=TICK * 2 + 3,
                     message=lambda: "game %d began; log is %r" % (n, self.log()))
            self.assert_compositing(False)
            game.stop()
            wait_for(lambda: self.log().count(DEACTIVATION) == n, timeout=TICK * 2 + 3,
                     message=lambda: "game %d ended; log is %r" % (n, self.log()))
            self.assert_compositing(True)
        self.assert_no_dialog()
        self.assertEqual(snapshot(self.dir), before)
        # Said once in the run, whatever the games.
        no_marker = NO_MARKER % self.marker_dir()
        log = self.log()
        self.assertEqual(log.count(no_marker), 1, log)
        self.assertEqual([line for line in log if line != no_marker],
                         [LOADED, STARTED] + [self.activation, NONE_LEFT, DEACTIVATION] * 2)
        self.assertEqual(self.markers(), {})
        self.end_row()

    def test_a_crash_in_a_folder_it_may_not_write_is_healed_by_a_copy_elsewhere(self):
        self.use_folder("row")
        state = os.path.join(self.row_dir, "state")
        os.makedirs(state)
        guest = pwd.getpwnam(GUEST)
        os.chown(state, guest.pw_uid, guest.pw_gid)
        env = {"XDG_STATE_HOME": state}
        self.save_list(self.game_name + "\n")
        self.start(user=GUEST, extra_env=env)
        game = self.game()
        self.assert_compositing(False)
        # Notifications are held after compositing, and marked first: killed
        # before that, the marker's second write would be cut short.
        wait_for(lambda: self.desk.do_not_disturb() is True, message="notifications held")
        self.prog.kill()
        game.stop()
        self.assertFalse(self.desk.compositing_setting(), "nobody gave it back")
        self.assertEqual(len(os.listdir(os.path.join(state, "tarvelin"))), 1)
        self.use_folder("row", "copy")
        self.save_list(self.game_name + "\n")
        self.start(user=GUEST, extra_env=env)
        self.show()
        self.wait_log([NONE_LEFT, DEACTIVATION])
        self.assert_compositing(True)
        self.assertEqual(self.log(), [LOADED, STARTED, NONE_LEFT, DEACTIVATION])
        self.assertEqual(os.listdir(os.path.join(state, "tarvelin")), [])
        self.end_row()


class ListFileFaultTest(FaultCase):
    """spisok.txt odd, large, linked, or in a folder the program may not write."""

    desktop_options = {"guest": GUEST}

    @classmethod
    def setUpClass(cls):
        ensure_guest()
        super().setUpClass()

    def test_odd_list_files_at_start_up(self):
        def folder(path):
            os.mkdir(path)

        def unreadable(path):
            with open(path, "wb") as f:
                f.write(self.game_name.encode() + b"\n")
            os.chmod(path, 0)

        def raw(data):
            def write(path):
                with open(path, "wb") as f:
                    f.write(data)
            return write

        # (row, make the file, run as, error, the list then shown)
        rows = [
            ("a folder", folder, None, 'Unable to open file "{path}": Is a directory', ""),
            ("unreadable", unreadable, GUEST, 'Unable to open file "{path}": Permission denied', ""),
            ("not UTF-8", raw(b"glx\xffgears\nsteam\n"), None, None, "glx\ufffdgears\nsteam\n"),
            ("NUL bytes", raw(b"glx\0gears\nst\0eam\n"), None, None,
             "glx\ufffdgears\nst\ufffdeam\n"),
        ]
        for n, (row, make, user, error, shown) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                make(self.list_path)
                before = snapshot(self.dir)
                self.start(wait_icon=False, user=user)
                dialog = error and self.wait_error(error.format(path=self.list_path))
                # Start-up goes on: the icon is in the tray while the error is shown.
                self.icon = self.desk.wait_tray_icon(self.prog)
                if dialog:
                    self.answer(dialog, "OK")
                self.assert_alive()
                self.show()
                # A list that cannot be read skips the rest of start-up.
                self.assertEqual(self.log(), [] if error else [LOADED, STARTED])
                self.assertEqual(self.watch_list(), shown)
                self.assertFalse(self.apply_button().sensitive)
                self.assertEqual(snapshot(self.dir), before)
                self.end_row()

    def test_a_ten_megabyte_list_loads_and_is_watched(self):
        self.use_folder("row")
        line = b"not-a-game-%07d\n"
        count = 10 * 1024 * 1024 // len(line % 0) + 1
        with open(self.list_path, "wb") as f:
            f.write(b"".join(line % i for i in range(count)) + self.game_name.encode() + b"\n")
        self.assertGreater(os.path.getsize(self.list_path), 10 * 1024 * 1024)
        before = snapshot(self.dir)
        self.start()
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertFalse(self.apply_button().sensitive)
        self.play_a_round(self.game(), timeout=4 * TICK)
        self.assertEqual(snapshot(self.dir), before)
        self.end_row()

    def test_apply_into_a_read_only_folder_keeps_the_old_list(self):
        guest = pwd.getpwnam(GUEST)
        self.use_folder("row")
        with open(self.list_path, "w") as f:
            f.write(self.game_name + "\n")
        for path in (self.dir, self.list_path):
            os.chown(path, guest.pw_uid, guest.pw_gid)
        self.start(user=GUEST)
        self.show()
        self.edit_list(self.game_name + "\nsteam\n")

        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        before = snapshot(self.dir)
        # Clicked: the dialog it opens must not wait inside an AT-SPI call.
        self.click_at(self.apply_button())
        self.answer(self.wait_error('Unable to create file "%s": Permission denied' % self.list_path), "OK")
        self.assert_alive()
        self.assertTrue(self.apply_button().sensitive)
        self.assertEqual(self.watch_list(), self.game_name + "\nsteam\n")
        self.assertEqual(snapshot(self.dir), before)
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.end_row()


    def click_apply(self):
        """A real click on Apply, in the middle of the button."""
        x, y, width, height = self.apply_button().extents
        self.desk.click(x + width // 2, y + height // 2)

class RunOnlyToolTest(FaultCase):
    """Tools that an unprivileged user may run but not read."""

    desktop_options = {"guest": GUEST}

    @classmethod
    def setUpClass(cls):
        ensure_guest()
        super().setUpClass()

    def test_tools_of_mode_0711_run(self):
        self.use_folder("row")
        path = self.tools(ps=RUN_ONLY, **{"xfconf-query": RUN_ONLY})
        before = self.save_list(self.game_name + "\n")
        self.start(extra_env={"PATH": path}, user=GUEST)
        game = self.game()
        self.show()
        self.play_a_round(game)
        self.assertEqual(snapshot(self.dir), before)
        self.end_row()


class HomelessGuestTest(FaultCase):
    """A user whose home is not there, and HOME unset: the password
    database's home is used, and never made."""

    @classmethod
    def setUpClass(cls):
        cls.desktop_options = {"guest": homeless_guest(cls)}
        super().setUpClass()

    def test_autostart_with_home_unset_or_relative_and_no_home_folder(self):
        guest = pwd.getpwnam(self.desk.guest)
        home = guest.pw_dir
        # A relative HOME is as good as none: the program's working folder
        # has a home of that name, which is never used.
        for row, value in (("HOME unset", None), ("HOME relative", "home")):
            with self.subTest(row):
                self.use_folder(row.replace(" ", "-"))
                cwd = os.path.join(self.row_dir, "cwd")
                relative = os.path.join(cwd, "home", ".config", "autostart")
                os.makedirs(relative)
                # Its list is kept in a config folder of its own.
                config = os.path.join(self.row_dir, "config")
                os.makedirs(config)
                for folder in (cwd, os.path.join(cwd, "home"), os.path.dirname(relative), relative, config):
                    os.chown(folder, guest.pw_uid, guest.pw_gid)
                self.prog = self.desk.start_program([self.exe], cwd=cwd, user=self.desk.guest,
                                                    extra_env={"HOME": value, "XDG_CONFIG_HOME": config})
                self.addCleanup(self.prog.stop)
                self.icon = self.desk.wait_tray_icon(self.prog)
                self.show()
                # Clicked: the dialog it opens must not wait inside an AT-SPI call.
                self.click_menu(AUTOSTART)
                self.answer(self.wait_error('Unable to create folder "%s/.config/autostart": the home folder '
                                            '"%s" does not exist' % (home, home)), "OK")
                self.assert_alive()
                self.assertEqual(self.log(), [])
                self.assertFalse(os.path.lexists(home))
                self.assertEqual(os.listdir(relative), [])
                self.end_row()


class AutostartFaultTest(FaultCase):
    """The autostart entry with no home, no folder, no right to write."""

    desktop_options = {"guest": GUEST}

    @classmethod
    def setUpClass(cls):
        ensure_guest()
        super().setUpClass()

    def test_autostart_where_the_entry_cannot_be_written(self):
        def nothing(home):
            pass

        def closed_config(home):
            os.makedirs(os.path.join(home, ".config"))
            os.chmod(os.path.join(home, ".config"), 0o555)

        def read_only(home):
            os.makedirs(os.path.join(home, ".config", "autostart"))
            os.chmod(os.path.join(home, ".config", "autostart"), 0o555)

        def entry_folder(home):
            os.makedirs(os.path.join(home, ".config", "autostart", "tarvelin.desktop"))

        def cannot_make(why):
            return lambda home: 'Unable to create folder "%s/.config/autostart": %s' % (home, why)

        def no_home(home):
            return cannot_make('the home folder "%s" does not exist' % home)(home)

        # (row, run as, make the row's HOME, the error for that home or None
        # for the "already there" message); HOME unset is a class of its own
        rows = [
            ("HOME names no folder", None, nothing, no_home),
            ("a .config the user may not write", GUEST, closed_config, cannot_make("Permission denied")),
            ("read-only autostart folder", GUEST, read_only, lambda home: "Access denied"),
            ("the entry is a folder", None, entry_folder, None),
        ]
        for n, (row, user, make, error) in enumerate(rows):
            with self.subTest(row):
                self.use_folder("row%d" % n)
                home = os.path.join(self.row_dir, "home")
                make(home)
                error = error and error(home)
                watched = home
                before = snapshot(watched)
                self.start(extra_env={"HOME": home}, user=user)
                self.show()
                self.click_menu(AUTOSTART)
                if error:
                    dialog = self.wait_error(error)
                else:
                    dialog = self.a11y.wait_dialog(self.prog, text=ALREADY)
                    self.assertEqual(dialog.buttons, ("OK",))
                self.answer(dialog, "OK")
                self.assert_alive()
                self.assertEqual(self.log(), [])
                self.assertEqual(snapshot(watched), before)
                self.end_row()

    # A failed load must not leave the home unknown and the entry sought in
    # "/.config/autostart".
    def test_a_list_that_cannot_be_read_leaves_autostart_working(self):
        # Run as the guest: an entry meant for HOME must not land elsewhere,
        # and the guest can write nowhere else.
        guest = pwd.getpwnam(GUEST)
        self.use_folder("row")
        os.mkdir(self.list_path)
        home = os.path.join(self.row_dir, "home")
        autostart = os.path.join(home, ".config", "autostart")
        os.makedirs(autostart)
        os.chown(autostart, guest.pw_uid, guest.pw_gid)
        self.start(wait_icon=False, extra_env={"HOME": home}, user=GUEST)
        self.answer(self.wait_error('Unable to open file "%s": Is a directory' % self.list_path), "OK")
        self.icon = self.desk.wait_tray_icon(self.prog)
        self.show()
        self.click_menu(AUTOSTART)
        # Whichever comes first: a dialog, or the log line.
        seen = wait_for(lambda: [d.texts[0] for d in self.a11y.dialogs(self.prog)] or self.log(),
                        message="an answer to the menu")
        self.assertEqual(seen, [CREATED])
        self.assertEqual(os.listdir(autostart), ["tarvelin.desktop"])
        self.end_row()

    def test_a_path_of_blanks_quotes_dollars_and_cyrillic(self):
        # (A "%" in the folder is in the unit tests: GIO refuses such an entry.)
        self.use_folder("row", 'my "games" $HOME игры\\ \'x\'')
        home = os.path.join(self.row_dir, "home")
        autostart = os.path.join(home, ".config", "autostart")
        os.makedirs(autostart)
        self.start(saved_list=self.game_name + "\n", extra_env={"HOME": home})
        self.show()
        self.assertEqual(self.log(), [LOADED, STARTED])
        self.assertEqual(self.watch_list(), self.game_name + "\n")

        self.edit_list(self.game_name + "\nsteam\n")
        self.apply()
        with open(self.list_path) as f:
            self.assertEqual(f.read(), self.game_name + "\nsteam\n")

        self.a11y.activate_menu(self.prog, AUTOSTART)
        self.wait_log([CREATED])
        entry = os.path.join(autostart, "tarvelin.desktop")
        check = subprocess.run(["desktop-file-validate", entry], capture_output=True)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["spisok.txt", "tarvelin"])
        self.assert_no_dialog()
        self.end_row()
        # As the session starts it at login: GIO's launcher starts exactly
        # this program, with no arguments.
        self.launch_through_gio(entry, {"HOME": home})

    def launch_through_gio(self, entry, extra_env):
        app = Gio.DesktopAppInfo.new_from_filename(entry)
        self.assertIsNotNone(app, "GIO refuses the entry")
        context = Gio.AppLaunchContext()
        for name in os.environ:
            context.unsetenv(name)
        for name, value in self.desk.env(extra_env).items():
            context.setenv(name, value)
        pids = []
        # Started with our own streams it would hold the test runner's pipe.
        with open(os.devnull, "r+b") as null:
            app.launch_uris_as_manager_with_fds(
                [], context, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD, None, None,
                lambda *args: pids.append(args[1]), None, null.fileno(), null.fileno(), null.fileno())
        self.assertEqual(len(pids), 1)
        pid = pids[0]
        try:
            def exe():
                try:
                    return os.readlink("/proc/%d/exe" % pid)
                except OSError:
                    return None
            wait_for(lambda: exe() == self.exe, message="the launched program to be %s" % self.exe)
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                self.assertEqual(f.read().split(b"\0")[:-1], [os.fsencode(self.exe)])
            self.desk.wait_tray_icon(pid)
        finally:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)


if __name__ == "__main__":
    unittest.main()
