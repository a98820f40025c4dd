"""The Desktop: Xvfb, a session bus, xfwm4, the Xfce panel and the accessibility
bus, with a throw-away HOME; the environment and programs it runs."""

import atexit
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

from .accessibility import Accessibility
from .processes import (START_TIMEOUT, STOP_TIMEOUT, TIMEOUT, DesktopError, Program,
                        Process, as_user, proc_cmdline, proc_stat, read_line_from_fd, signal_group,
                        wait_for)
from .notifications import Notifications
from .tray import TrayAndSettings
from .xwindows import XWindows

SCREEN = (1280, 1024, 24)
MARKER = "DESKTOP_FIXTURE_RUN"  # env var that tags every process we start


# The stock session bus admits only its owner's uid; a guest's programs need
# it too.
GUEST_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <allow user="*"/>
  </policy>
</busconfig>
"""
A11Y_BUS_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"


def _a11y_bus_launcher():
    """The program the session bus would start for org.a11y.Bus."""
    try:
        with open(A11Y_BUS_SERVICE) as f:
            m = re.search(r"^Exec=(\S+)", f.read(), re.M)
            if m:
                return m.group(1)
    except OSError:
        pass
    return "/usr/libexec/at-spi-bus-launcher"


# One panel along the top edge holding the notification area alone.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class Desktop(XWindows, TrayAndSettings, Notifications):
    """Xvfb + session bus + xfwm4 + the Xfce panel with a throw-away HOME.  Its X
    queries and input come from XWindows, its tray and xfconf side from
    TrayAndSettings, the notification daemon (xfce4-notifyd, started by the
    bus) from Notifications; AT-SPI is desk.a11y."""

    def __init__(self, compositing=True, tray=True, window_manager=True,
                 screen=SCREEN, guest=None, session_bus=True, compositor=True):
        if window_manager and not session_bus:
            raise DesktopError("xfwm4 takes its settings over the session bus")
        self.compositing = compositing
        # compositor=False starts xfwm4 with --compositor=off: it then
        # composites nothing, whatever its setting says.
        self.compositor = compositor
        # Without a session bus there is no xfconf and no AT-SPI: programs
        # are seen through X alone.
        self.session_bus = session_bus
        self.guest = guest
        self.tray = tray
        self.window_manager = window_manager
        self.screen = screen
        self.display = None
        self.bus_address = None
        # Without a session bus for the programs, the panel has one of its
        # own: it takes its settings through xfconf.
        self.panel_bus_address = None
        self.tmp = None
        self.home = None
        self.a11y = Accessibility(self)
        self._token = uuid.uuid4().hex
        self._daemons = []      # (name, Popen), in start order
        self._programs = []
        self._sessions = set()  # session ids of everything we started
        self._xd = None
        self._counter = 0
        self._started = False

    # -- life cycle --------------------------------------------------------

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if self._started:
            return self
        self._started = True
        atexit.register(self.stop)
        try:
            self._make_dirs()
            self._start_xvfb()
            if self.session_bus:
                self._start_bus()
            if self.window_manager:
                self.set_compositing(self.compositing)
                # GLX on Xvfb is llvmpipe; xfwm4's XRender path is enough.
                self.xfconf_set("xfwm4", "/general/vblank_mode", "off")
                self._start_xfwm4()
            if self.tray:
                # The Xfce panel's tray, as Xfce users have it.
                self._start_panel()
            if self.session_bus:
                self._start_a11y_bus()
        except BaseException:
            try:
                self.stop()
            except DesktopError:
                pass  # the start-up failure is the one to report
            raise
        return self

    def _make_dirs(self):
        self.tmp = tempfile.mkdtemp(prefix="desktop-")
        self.home = os.path.join(self.tmp, "home")
        self.runtime_dir = os.path.join(self.tmp, "run")
        self.logs = os.path.join(self.tmp, "logs")
        self.programs_dir = os.path.join(self.tmp, "programs")
        for d in (self.home, self.logs, self.programs_dir):
            os.makedirs(d)
        os.makedirs(self.runtime_dir, mode=0o700)
        if self.guest:
            os.chmod(self.tmp, 0o755)
            # The guest's accessibility bus keeps its socket here.
            pw = pwd.getpwnam(self.guest)
            self.guest_runtime_dir = os.path.join(self.tmp, "run-guest")
            os.makedirs(self.guest_runtime_dir, mode=0o700)
            os.chown(self.guest_runtime_dir, pw.pw_uid, pw.pw_gid)
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.cache_home = os.path.join(self.home, ".cache")
        self.state_home = os.path.join(self.home, ".local", "state")

    def _spawn_daemon(self, name, argv, env, pass_fds=(), user=None):
        log = os.path.join(self.logs, name + ".log")
        if user:
            argv = as_user(user) + list(argv)
        with open(log, "wb") as out:
            p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=subprocess.STDOUT,
                                 pass_fds=pass_fds, start_new_session=True)
        self._daemons.append((name, p))
        self._sessions.add(p.pid)
        return p

    def end_x_server(self):
        """End Xvfb as a session's end does: every X client loses its
        connection. The rest of the desktop (the bus, xfconfd) stays."""
        for name, p in self._daemons:
            if name == "xvfb":
                p.terminate()
                p.wait(STOP_TIMEOUT)
        if self._xd is not None:
            try:
                self._xd.close()
            except Exception:
                pass
            self._xd = None

    def end_session_bus(self):
        """End the session as a broken logout does: the session bus killed at
        once (its socket left behind), and with it everything of the
        session's that talks over it: the settings daemon, killed too, so it
        saves nothing more; the accessibility bus, xfwm4 and the panel.
        Programs the test started are its own to end. The X server stays."""
        session = ("dbus", "xfwm4", "panel", "a11y-bus")
        ended = set()
        for name, p in self._daemons:
            if name in session and p.poll() is None:
                signal_group(p.pid, signal.SIGKILL)
                p.wait(STOP_TIMEOUT)
                ended.add(p.pid)

        # The services the bus started on demand (xfconfd, the accessibility
        # bus) are in its session, whatever process group they took.
        def left():
            found = []
            for entry in os.listdir("/proc"):
                st = proc_stat(int(entry)) if entry.isdigit() else None
                if st is not None and st[0] not in ("Z", "X") and st[1] in ended:
                    found.append(int(entry))
                    try:
                        os.kill(int(entry), signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            return not found
        wait_for(left, STOP_TIMEOUT, message="the ended session's services to end")
        self.bus_address = None

    def start_session_bus(self):
        """A new session on the same display, after end_session_bus: a new
        bus at the same socket (another bus, with a guid of its own), then
        xfwm4 with the compositing its settings on disk say, the panel and
        the accessibility bus."""
        self._start_bus()
        if self.window_manager:
            self._start_xfwm4(compositing=self.compositing_setting() is not False)
        if self.tray:
            self._start_panel()
        self._start_a11y_bus()

    def log(self, name):
        """Text of a daemon's log (xvfb, dbus, panel-dbus, xfwm4, panel)."""
        try:
            with open(os.path.join(self.logs, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def _start_reporting(self, name, argv, report, what):
        """Start a daemon that writes one line (its address) to the
        descriptor named by the arguments report(fd) once it is ready;
        returns that line."""
        r, w = os.pipe()
        try:
            p = self._spawn_daemon(name, argv + report(w), self._daemon_env(), pass_fds=(w,))
            os.close(w)
            w = None
            return read_line_from_fd(r, START_TIMEOUT, p, what)
        except DesktopError as e:
            raise DesktopError("%s\n%s" % (e, self.log(name))) from None
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    def _start_xvfb(self):
        width, height, depth = self.screen
        # -displayfd: Xvfb picks a free display and reports it once it
        # accepts connections.
        number = self._start_reporting("xvfb", [
            "Xvfb", "-screen", "0", "%dx%dx%d" % (width, height, depth),
            "-nolisten", "tcp", "-noreset"], lambda fd: ["-displayfd", str(fd)], "Xvfb")
        self.display = ":" + number

    def _start_bus(self):
        self.bus_address = self._start_session_bus("dbus", "bus", guests=bool(self.guest))

    def _start_session_bus(self, name, socket, guests=False):
        """A session bus whose services run with this desktop's environment;
        returns its address."""
        config = "--session"
        if guests:
            path = os.path.join(self.tmp, "bus.conf")
            with open(path, "w") as f:
                f.write(GUEST_BUS_CONFIG)
            config = "--config-file=" + path
        address = self._start_reporting(name, [
            "dbus-daemon", config, "--nofork", "--nopidfile",
            "--address=unix:path=" + os.path.join(self.tmp, socket)],
            lambda fd: ["--print-address=%d" % fd], "dbus-daemon")
        # Bus-activated services (xfconfd, the accessibility bus) get the
        # bus's activation environment, not their caller's.
        env = self._daemon_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        names = [k for k in env if k != "DBUS_SESSION_BUS_ADDRESS"]
        self.run(["dbus-update-activation-environment"] + names, env=env)
        return address

    def _panel_env(self):
        env = self._daemon_env(quiet_a11y=True)
        if self.panel_bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.panel_bus_address
        return env

    def _start_xfwm4(self, compositing=None):
        """xfwm4, ready once it manages the screen, and composites it when
        compositing (its setting; the Desktop's by default) says so."""
        if compositing is None:
            compositing = self.compositing
        argv = ["xfwm4"] if self.compositor else ["xfwm4", "--compositor=off"]
        p = self._spawn_daemon("xfwm4", argv, self._daemon_env(quiet_a11y=True))

        def ready():
            if p.poll() is not None:
                raise DesktopError("xfwm4 exited with %r:\n%s" % (p.poll(), self.log("xfwm4")))
            if not self.selection_owner("WM_S0"):
                return False
            return not (compositing and self.compositor) or self.compositor_active()
        wait_for(ready, START_TIMEOUT, message=lambda: "xfwm4 to manage the screen%s; log:\n%s"
                 % (" and composite" if compositing and self.compositor else "",
                    self.log("xfwm4")))

    def _start_panel(self):
        # Its channel written before it starts: no first-run question.
        folder = os.path.join(self.config_home, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_CONFIG)
        if not self.session_bus:
            self.panel_bus_address = self._start_session_bus("panel-dbus", "panel-bus")
        p = self._spawn_daemon("panel", ["xfce4-panel", "--disable-wm-check"], self._panel_env())

        def ready():
            if p.poll() is not None:
                raise DesktopError("xfce4-panel exited with %r:\n%s" % (p.poll(), self.log("panel")))
            return bool(self.selection_owner("_NET_SYSTEM_TRAY_S0"))
        wait_for(ready, START_TIMEOUT, message=lambda: "the panel's tray to own the tray; log:\n%s"
                 % self.log("panel"))

    def restart_panel(self):
        """xfce4-panel -r, as a user restarts the panel; waits until its
        tray is back."""
        old = self.selection_owner("_NET_SYSTEM_TRAY_S0")
        self.run(["xfce4-panel", "-r"], timeout=START_TIMEOUT, env=self._panel_env())
        wait_for(lambda: self.selection_owner("_NET_SYSTEM_TRAY_S0") not in (0, None, old),
                 START_TIMEOUT, message="the restarted panel's tray")

    def _start_a11y_bus(self):
        if self.guest:
            self._start_guest_a11y_bus()
        # Start the accessibility bus now, so a program's first AT-SPI
        # registration does not race its own start-up.
        self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], timeout=START_TIMEOUT)

    def _start_guest_a11y_bus(self):
        # Its bus admits its owner and root: run as the guest, both the
        # guest's programs and root's (tests, tools) can reach it.
        env = self._daemon_env()
        env.update(USER=self.guest, LOGNAME=self.guest,
                   XDG_RUNTIME_DIR=self.guest_runtime_dir)
        p = self._spawn_daemon("a11y-bus", [_a11y_bus_launcher(), "--launch-immediately"],
                               env, user=self.guest)

        def owned():
            if p.poll() is not None:
                raise DesktopError("the accessibility bus launcher exited with %r:\n%s"
                                   % (p.poll(), self.log("a11y-bus")))
            out = self.run(["dbus-send", "--session", "--print-reply",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                           timeout=START_TIMEOUT)
            return "boolean true" in out
        wait_for(owned, START_TIMEOUT, interval=0.1,
                 message=lambda: "org.a11y.Bus owned by the guest's launcher; log:\n%s"
                 % self.log("a11y-bus"))

    def stop(self):
        """Kill everything this desktop started and remove its temp folder."""
        if not self._started:
            return
        self._started = False
        atexit.unregister(self.stop)
        problems = []
        for prog in self._programs:
            try:
                prog.stop()
            except DesktopError as e:
                problems.append(str(e))
        if self._xd is not None:
            try:
                self._xd.close()
            except Exception:  # the server may be gone already
                pass
            self._xd = None
        for name, p in reversed(self._daemons):
            signal_group(p.pid, signal.SIGTERM)
            try:
                p.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                pass
            signal_group(p.pid, signal.SIGKILL)
            try:
                p.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                problems.append("%s (pid %d) survived SIGKILL" % (name, p.pid))
        # Services the bus started live in its session; anything that left
        # it still carries our marker in its environment.
        deadline = time.monotonic() + STOP_TIMEOUT
        while True:
            left = self.processes()
            if not left or time.monotonic() > deadline:
                break
            for process in left:
                process.kill()
            time.sleep(0.05)
        if left:
            problems.append("processes left behind: %r" % (left,))
        if self.tmp and not os.environ.get("DESKTOP_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        elif self.tmp:
            print("desktop kept in", self.tmp)
        if problems:
            raise DesktopError("; ".join(problems))

    def processes(self):
        """[Process (pid, command line)] of live processes this desktop
        started, including those the session bus started for it."""
        marker = ("%s=%s" % (MARKER, self._token)).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            st = proc_stat(pid)
            if st is None or st[0] in ("Z", "X"):
                continue
            mine = st[1] in self._sessions
            if not mine:
                try:
                    with open("/proc/%d/environ" % pid, "rb") as f:
                        mine = marker in f.read().split(b"\0")
                except OSError:
                    continue
            if mine:
                found.append(Process(pid, proc_cmdline(pid), st[2]))
        return found

    # -- environment and programs -----------------------------------------

    def _daemon_env(self, quiet_a11y=False):
        user = pwd.getpwuid(os.getuid()).pw_name
        env = {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "USER": user,
            "LOGNAME": user,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_STATE_HOME": self.state_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            MARKER: self._token,
        }
        # A sanitizer build's options (suppressions) reach the program too.
        for name in ("TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if quiet_a11y or not self.session_bus:
            # Keeps the window manager and the tray out of the AT-SPI tree.
            env["NO_AT_BRIDGE"] = "1"
        return env

    def env(self, extra=None):
        """Environment for a program under test on this desktop; a None
        value in extra removes that variable."""
        env = self._daemon_env()
        if extra:
            env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def autostart_dir(self, create=True):
        """$XDG_CONFIG_HOME/autostart; absent until a test asks for it."""
        path = os.path.join(self.config_home, "autostart")
        if create:
            os.makedirs(path, exist_ok=True)
        return path

    def start_program(self, argv, cwd=None, extra_env=None, name=None, user=None):
        """Start argv on this desktop; returns a Program.  user: run it as
        that local user (the Desktop's guest, for the buses to admit it)."""
        self._counter += 1
        base = "%02d-%s" % (self._counter, name or os.path.basename(argv[0]))
        env = self.env(extra_env)
        if user:
            if user != self.guest:
                raise DesktopError("%r is not this desktop's guest (%r)" % (user, self.guest))
            argv = as_user(user) + list(argv)
            for k in ("USER", "LOGNAME"):
                if k in env:
                    env[k] = user
        prog = Program(argv, env, cwd or self.home,
                       os.path.join(self.logs, base + ".out"),
                       os.path.join(self.logs, base + ".err"))
        self._programs.append(prog)
        self._sessions.add(prog.pid)
        return prog

    def game_name(self, base):
        """A process name for a fake game that no other desktop uses, so
        that test runs side by side never see each other's games: base cut
        to 8 bytes and 6 hex digits of this desktop's token (15 bytes at
        most, all of which ps shows)."""
        return base[:8] + self._token[:6]

    def start_fake_game(self, name, seconds=3600, extra_env=None):
        """Run a copy of /bin/sleep called name from a folder of its own;
        name it with game_name() unless the test is about the name itself."""
        self._counter += 1
        folder = os.path.join(self.programs_dir, "game%02d" % self._counter)
        os.makedirs(folder)
        exe = os.path.join(folder, name)
        shutil.copy2("/bin/sleep", exe)
        return self.start_program([exe, str(seconds)], cwd=folder,
                                  extra_env=extra_env, name=name)

    def run(self, argv, timeout=TIMEOUT, env=None, check=True):
        """Run a short-lived tool on this desktop and return its stdout."""
        try:
            r = subprocess.run(argv, env=env or self._daemon_env(quiet_a11y=True),
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise DesktopError("%s did not finish in %ss" % (argv, timeout)) from None
        if check and r.returncode != 0:
            raise DesktopError("%s failed (%d): %s" % (
                argv, r.returncode, r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")
