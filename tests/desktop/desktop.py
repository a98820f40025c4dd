"""A headless Xfce desktop for end-to-end tests of a GTK 2 tray program.

A Desktop is Xvfb (1280x1024x24), its own D-Bus session bus, xfwm4 with
compositing on and trayer as the system tray, all running with a throw-away
HOME, so tests never touch the real user's settings.  Use it from unittest:

    from desktop import Desktop, wait_for

    class TrayTest(unittest.TestCase):
        def setUp(self):
            self.desk = Desktop().start()
            self.addCleanup(self.desk.stop)

        def test_click_shows_window(self):
            prog = self.desk.start_program(["/path/to/tarvelin"])
            self.desk.click_tray_icon(self.desk.wait_tray_icon(prog))
            win = self.desk.wait_window("Tarvelin", viewable=True)
            self.assertEqual(self.desk.active_window(), win)
            self.assertIn("Hello", self.desk.a11y.text(prog, role="text"))

Windows are plain X window ids (ints).  Programs get DISPLAY, HOME,
XDG_*_HOME, the bus address and GTK_MODULES=gail:atk-bridge from env(), and
write stdout/stderr to files read with Program.output()/errors().

AT-SPI queries (desk.a11y) run pyatspi in a short-lived subprocess with the
desktop's environment: libatspi keeps its first bus connection for the life
of a process, so in-process queries would stay bound to the first Desktop.

Desktop(guest="name") also lets programs run as that local user
(start_program(..., user="name")): its session bus admits every user, the
accessibility bus runs as the guest (it admits its owner and root), and the
temp folder is open for reading.  Tests that need permissions to bite run
their program as the guest, since root writes anywhere.

Desktop(session_bus=False, window_manager=False) has no session bus: no
xfconf, no window manager, no AT-SPI (programs get NO_AT_BRIDGE=1); test
through X and the tray alone.

Run tests with the system Python, /usr/bin/python3: this module needs
python3-xlib, and the AT-SPI subprocess runs /usr/bin/python3 with pyatspi.
Every wait is bounded and raises WaitTimeout saying what it waited for;
AT-SPI misses raise A11yNotFound, desktop failures DesktopError.  Daemon
logs are in <tmp>/logs (Desktop.log("xfwm4")); set DESKTOP_KEEP=1 to keep
the temp folder after stop().
"""

import atexit
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import uuid
from collections import namedtuple
from dataclasses import dataclass
from typing import Optional, Tuple

from Xlib import X
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib import protocol as xprotocol

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"
A11Y_AGENT = os.path.join(HERE, "a11y_agent.py")

TIMEOUT = 10.0         # default bound for waits on the program under test
START_TIMEOUT = 30.0   # bound for each daemon of the desktop to come up
STOP_TIMEOUT = 5.0     # how long a process gets after SIGTERM before SIGKILL
SCREEN = (1280, 1024, 24)
MARKER = "DESKTOP_FIXTURE_RUN"  # env var that tags every process we start


class DesktopError(RuntimeError):
    """The desktop itself failed (a daemon did not start, a tool failed)."""


class WaitTimeout(AssertionError):
    """Something the test waited for did not happen in time."""


class A11yError(AssertionError):
    """An AT-SPI query failed or found nothing."""


class A11yNotFound(A11yError):
    pass


def wait_for(predicate, timeout=TIMEOUT, interval=0.05, message=None,
             ignore=()):
    """Poll predicate() until it returns a true value and return that value.

    Exceptions listed in ignore count as "not yet".  Raises WaitTimeout with
    message (a string, or a callable giving one when the wait fails) and the
    last value seen.
    """
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
            if last:
                return last
        except ignore as e:  # noqa: PERF203 - polling on purpose
            last = e
        if time.monotonic() >= deadline:
            what = _describe(message) if callable(message) else message
            what = what or getattr(predicate, "__name__", repr(predicate))
            raise WaitTimeout("timed out after %.1fs waiting for %s (last: %r)"
                              % (timeout, what, last))
        time.sleep(interval)


def _read_line_from_fd(fd, timeout, proc, what):
    """Read one line a daemon writes on fd once it is ready."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise DesktopError("%s did not report readiness in %ss" % (what, timeout))
        ready, _, _ = select.select([fd], [], [], min(left, 0.2))
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
        elif proc.poll() is not None:
            break
    if b"\n" not in data:
        raise DesktopError("%s exited (code %r) before it was ready"
                           % (what, proc.poll()))
    return data.split(b"\n", 1)[0].decode().strip()


def _signal_group(pid, sig):
    try:
        os.killpg(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def _proc_stat(pid):
    """(state, session id) of a process, or None when it is gone.  Read as
    bytes: another program's name may be any bytes, cut anywhere."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    rest = stat[stat.rindex(b")") + 2:].split()
    return rest[0].decode("ascii"), int(rest[3])


def _proc_cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def _as_user(user):
    """setpriv words that run the command after them as local user (name)."""
    pw = pwd.getpwnam(user)
    # By full path: the program's own PATH may lack it.
    setpriv = shutil.which("setpriv") or "/usr/bin/setpriv"
    return [setpriv, "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid,
            "--init-groups", "--"]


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


def _ere_escape(text):
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


class Program:
    """A process started on the desktop; stdout and stderr go to files."""

    def __init__(self, argv, env, cwd, out_path, err_path):
        self.argv = list(argv)
        self.out_path = out_path
        self.err_path = err_path
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # Own session: stop() can kill whatever it spawns, and it never
            # holds a pipe of the test runner.
            self._popen = subprocess.Popen(
                self.argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=err, start_new_session=True)
        self.pid = self._popen.pid

    def __repr__(self):
        return "<Program %s pid=%d rc=%r>" % (self.argv[0], self.pid, self.returncode)

    @property
    def returncode(self):
        """Exit code, -N for signal N, or None while running."""
        return self._popen.poll()

    def running(self):
        return self._popen.poll() is None

    def output(self):
        """Everything written to stdout so far."""
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def errors(self):
        """Everything written to stderr so far."""
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_output(self, text, timeout=TIMEOUT, count=1, stderr=False):
        """Wait until text appears count times in stdout (or stderr)."""
        read = self.errors if stderr else self.output
        return wait_for(lambda: read().count(text) >= count, timeout,
                        message=lambda: "%r x%d in output of %s; output so far:\n%s"
                        % (text, count, self.argv[0], read()))

    def wait(self, timeout=TIMEOUT):
        """Wait for the process to end and return its exit code."""
        try:
            return self._popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout("%s (pid %d) still running after %.1fs"
                              % (self.argv[0], self.pid, timeout)) from None

    def send_signal(self, sig):
        if self.running():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def kill(self):
        """SIGKILL the program and its session; returns the exit code."""
        _signal_group(self.pid, signal.SIGKILL)
        return self.wait(STOP_TIMEOUT)

    def stop(self, timeout=STOP_TIMEOUT):
        """SIGTERM, then SIGKILL after timeout; returns the exit code."""
        if self.running():
            self.send_signal(signal.SIGTERM)
            try:
                self._popen.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        # Whatever it left in its session goes too.
        _signal_group(self.pid, signal.SIGKILL)
        try:
            self._popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DesktopError("pid %d survived SIGKILL" % self.pid) from None
        return self.returncode


def _describe(fn):
    """fn() for a failure message; its own failure must not hide the first."""
    try:
        return fn()
    except Exception as e:
        return "<unavailable: %s>" % e


Geometry = namedtuple("Geometry", "x y width height")


@dataclass(frozen=True)
class TrayIcon:
    window: int          # the embedded (plug) window
    pid: Optional[int]   # _NET_WM_PID of the program that owns it
    wm_class: Optional[Tuple[str, str]]
    x: int               # absolute position on the screen
    y: int
    width: int
    height: int
    viewable: bool

    @property
    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2


class Desktop:
    """Xvfb + session bus + xfwm4 + trayer with a throw-away HOME."""

    def __init__(self, compositing=True, tray=True, window_manager=True,
                 screen=SCREEN, guest=None, session_bus=True):
        if window_manager and not session_bus:
            raise DesktopError("xfwm4 takes its settings over the session bus")
        self.compositing = compositing
        # Without a session bus there is no xfconf and no AT-SPI: programs
        # are seen through X alone.
        self.session_bus = session_bus
        self.guest = guest
        self.tray = tray
        self.window_manager = window_manager
        self.screen = screen
        self.display = None
        self.bus_address = None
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
                self._start_trayer()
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
            argv = _as_user(user) + list(argv)
        with open(log, "wb") as out:
            p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=subprocess.STDOUT,
                                 pass_fds=pass_fds, start_new_session=True)
        self._daemons.append((name, p))
        self._sessions.add(p.pid)
        return p

    def log(self, name):
        """Text of a daemon's log (xvfb, dbus, xfwm4, trayer)."""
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
            return _read_line_from_fd(r, START_TIMEOUT, p, what)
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
        config = "--session"
        if self.guest:
            path = os.path.join(self.tmp, "bus.conf")
            with open(path, "w") as f:
                f.write(GUEST_BUS_CONFIG)
            config = "--config-file=" + path
        self.bus_address = self._start_reporting("dbus", [
            "dbus-daemon", config, "--nofork", "--nopidfile",
            "--address=unix:path=" + os.path.join(self.tmp, "bus")],
            lambda fd: ["--print-address=%d" % fd], "dbus-daemon")
        # Bus-activated services (xfconfd, the accessibility bus) get the
        # bus's activation environment, not their caller's.
        env = self._daemon_env()
        names = [k for k in env if k != "DBUS_SESSION_BUS_ADDRESS"]
        self.run(["dbus-update-activation-environment"] + names, env=env)

    def _start_xfwm4(self):
        p = self._spawn_daemon("xfwm4", ["xfwm4"], self._daemon_env(quiet_a11y=True))

        def ready():
            if p.poll() is not None:
                raise DesktopError("xfwm4 exited with %r:\n%s" % (p.poll(), self.log("xfwm4")))
            if not self.selection_owner("WM_S0"):
                return False
            return not self.compositing or self.compositor_active()
        wait_for(ready, START_TIMEOUT, message=lambda: "xfwm4 to manage the screen%s; log:\n%s"
                 % (" and composite" if self.compositing else "", self.log("xfwm4")))

    def _start_trayer(self):
        p = self._spawn_daemon("trayer", [
            "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
            "--height", "32", "--SetDockType", "true", "--transparent", "false"],
            self._daemon_env(quiet_a11y=True))

        def ready():
            if p.poll() is not None:
                raise DesktopError("trayer exited with %r:\n%s" % (p.poll(), self.log("trayer")))
            panel = self._tray_panel()
            return bool(self.selection_owner("_NET_SYSTEM_TRAY_S0") and panel
                        and self.window_viewable(panel))
        wait_for(ready, START_TIMEOUT, message=lambda: "trayer to own the tray; log:\n%s"
                 % self.log("trayer"))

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
            _signal_group(p.pid, signal.SIGTERM)
            try:
                p.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                pass
            _signal_group(p.pid, signal.SIGKILL)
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
            for pid, _ in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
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
        """[(pid, command line)] of live processes this desktop started,
        including those the session bus started for it."""
        marker = ("%s=%s" % (MARKER, self._token)).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            st = _proc_stat(pid)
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
                found.append((pid, _proc_cmdline(pid)))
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
        env["GTK_MODULES"] = "gail:atk-bridge"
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
            argv = _as_user(user) + list(argv)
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

    # -- X access ------------------------------------------------------------

    def _x(self):
        if self._xd is None:
            self._xd = xdisplay.Display(self.display)
        return self._xd

    def _atom(self, name):
        return self._x().intern_atom(name)

    def _win(self, wid):
        return self._x().create_resource_object("window", wid)

    def _prop(self, wid, name, type_=X.AnyPropertyType):
        """A property's value (list of ints or bytes), None if unset/gone."""
        try:
            p = self._win(wid).get_full_property(self._atom(name), type_)
        except xerror.XError:
            return None
        return None if p is None else p.value

    def selection_owner(self, name):
        """Window id owning selection name, 0 when nobody owns it."""
        owner = self._x().get_selection_owner(self._atom(name))
        return getattr(owner, "id", owner) or 0

    def _children(self, wid):
        try:
            return [c.id for c in self._win(wid).query_tree().children]
        except xerror.XError:
            return []

    def _all_windows(self):
        root = self._x().screen().root.id
        out, todo = [], [root]
        while todo:
            w = todo.pop()
            kids = self._children(w)
            out.extend(kids)
            todo.extend(kids)
        return out

    def root_window(self):
        return self._x().screen().root.id

    def window_title(self, wid):
        """_NET_WM_NAME (or WM_NAME) of a window, None when it has none."""
        v = self._prop(wid, "_NET_WM_NAME")
        if v is None:
            v = self._prop(wid, "WM_NAME")
        if v is None:
            return None
        return v.decode(errors="replace") if isinstance(v, bytes) else str(v)

    def window_pid(self, wid):
        v = self._prop(wid, "_NET_WM_PID")
        return int(v[0]) if v is not None and len(v) else None

    def window_class(self, wid):
        """(instance, class) from WM_CLASS, or None."""
        try:
            return self._win(wid).get_wm_class()
        except xerror.XError:
            return None

    def find_windows(self, title=None, pid=None, viewable=None, title_re=None):
        """Window ids whose title equals title (or matches title_re), owned
        by pid (int or Program), mapped or not as asked."""
        pid = getattr(pid, "pid", pid)
        rx = re.compile(title_re) if title_re else None
        found = []
        for w in self._all_windows():
            t = self.window_title(w)
            if title is not None and t != title:
                continue
            if rx is not None and (t is None or not rx.search(t)):
                continue
            if title is None and rx is None and t is None:
                continue
            if pid is not None and self.window_pid(w) != pid:
                continue
            if viewable is not None and self.window_viewable(w) != viewable:
                continue
            found.append(w)
        return found

    def find_windows_xdotool(self, title):
        """Window ids xdotool finds for an exact title (cross-check)."""
        out = self.run(["xdotool", "search", "--name", "^%s$" % _ere_escape(title)],
                       check=False)
        return [int(x) for x in out.split()]

    def wait_window(self, title=None, timeout=TIMEOUT, pid=None, viewable=True,
                    title_re=None):
        """Wait until exactly-titled window exists (viewable by default)."""
        def look():
            ws = self.find_windows(title, pid=pid, viewable=viewable, title_re=title_re)
            return ws[0] if ws else None
        return wait_for(look, timeout, message=lambda: "window %r (viewable=%r); windows: %s"
                        % (title or title_re, viewable, self._titles()))

    def _titles(self):
        return sorted({t for t in map(self.window_title, self._all_windows()) if t})

    def window_info(self, wid):
        """xwininfo's view: dict x, y (client's absolute corner), width,
        height, map_state; None when the window does not exist."""
        r = subprocess.run(["xwininfo", "-id", str(wid)], env=self._daemon_env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            return None
        text = r.stdout.decode(errors="replace")

        def field(label):
            m = re.search(r"^\s*%s:\s*(\S+)" % re.escape(label), text, re.M)
            if not m:
                raise DesktopError("xwininfo gave no %r:\n%s" % (label, text))
            return m.group(1)
        return {"x": int(field("Absolute upper-left X")),
                "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "map_state": field("Map State")}

    def window_geometry(self, wid):
        """Geometry(x, y, width, height) of the client area on the screen."""
        info = self.window_info(wid)
        if info is None:
            raise DesktopError("window 0x%x does not exist" % wid)
        return Geometry(info["x"], info["y"], info["width"], info["height"])

    def window_viewable(self, wid):
        """Mapped with all its ancestors (what a user can see)."""
        try:
            attrs = self._win(wid).get_attributes()
        except xerror.XError:
            return False
        return attrs.map_state == X.IsViewable

    def window_exists(self, wid):
        try:
            self._win(wid).get_attributes()
            return True
        except xerror.XError:
            return False

    def frame_extents(self, wid):
        """(left, right, top, bottom) decorations xfwm4 put around wid."""
        v = self._prop(wid, "_NET_FRAME_EXTENTS")
        return tuple(int(x) for x in v) if v is not None else None

    def window_transient_for(self, wid):
        """The window wid is transient for (WM_TRANSIENT_FOR), or None."""
        v = self._prop(wid, "WM_TRANSIENT_FOR")
        return (int(v[0]) or None) if v else None

    def window_types(self, wid):
        """_NET_WM_WINDOW_TYPE names, e.g. {'_NET_WM_WINDOW_TYPE_TOOLTIP'}."""
        v = self._prop(wid, "_NET_WM_WINDOW_TYPE")
        return {self._x().get_atom_name(a) for a in (v or [])}

    def window_icon_sizes(self, wid):
        """[(width, height)] of the pictures in wid's _NET_WM_ICON."""
        v = self._prop(wid, "_NET_WM_ICON")
        sizes, i = [], 0
        while v is not None and i + 2 <= len(v):
            sizes.append((int(v[i]), int(v[i + 1])))
            i += 2 + int(v[i]) * int(v[i + 1])
        return sizes

    def pixels(self, x, y, width, height):
        """The screen's (r, g, b) pixels in a rectangle, row by row."""
        image = self._x().screen().root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        data = image.data
        if isinstance(data, str):
            data = data.encode("latin-1")
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def window_net_state(self, wid):
        """Set of _NET_WM_STATE atom names, e.g. {'_NET_WM_STATE_HIDDEN'}."""
        v = self._prop(wid, "_NET_WM_STATE")
        return {self._x().get_atom_name(a) for a in (v or [])}

    def window_wm_state(self, wid):
        """ICCCM WM_STATE: 'normal', 'iconic', 'withdrawn' or None."""
        v = self._prop(wid, "WM_STATE")
        if not v:
            return None
        return {0: "withdrawn", 1: "normal", 3: "iconic"}.get(int(v[0]), str(v[0]))

    def active_window(self):
        """The focused client window (_NET_ACTIVE_WINDOW), or None."""
        v = self._prop(self.root_window(), "_NET_ACTIVE_WINDOW")
        # xfwm4 stores two values here; the first is the window.
        return (int(v[0]) or None) if v else None

    def minimize_window(self, wid):
        """Iconify wid the way a user's minimize does (WM_CHANGE_STATE)."""
        self.run(["xdotool", "windowminimize", str(wid)])

    def activate_window(self, wid):
        self.run(["xdotool", "windowactivate", str(wid)])

    def move_window(self, wid, x, y):
        """Move wid; xfwm4 puts the frame's corner at (x, y)."""
        self.run(["xdotool", "windowmove", str(wid), str(x), str(y)])

    def close_window(self, wid):
        """Ask the window manager to close wid, like its close button."""
        root = self._x().screen().root
        ev = xprotocol.event.ClientMessage(
            window=self._win(wid), client_type=self._atom("_NET_CLOSE_WINDOW"),
            data=(32, [X.CurrentTime, 2, 0, 0, 0]))  # 2: source is a user
        root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._x().sync()

    # -- pointer, keyboard, screen ----------------------------------------

    def move_pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def click(self, x, y, button=1):
        """Move the pointer to (x, y) and click button there."""
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def key(self, *keys):
        """Type key combos (xdotool names, e.g. 'Escape', 'alt+F4') into
        the focused window."""
        self.run(["xdotool", "key"] + list(keys))

    def screenshot(self, path):
        """Write a PNG (by extension) of the whole screen to path."""
        self.run(["import", "-window", "root", path], timeout=30)
        return path

    # -- tray ----------------------------------------------------------------

    def _tray_panel(self):
        for w in self._all_windows():
            if self.window_class(w) == ("panel", "trayer"):
                return w
        return None

    def tray_icons(self):
        """All icons embedded in trayer, as TrayIcon."""
        panel = self._tray_panel()
        if panel is None:
            return []
        icons, todo = [], list(self._children(panel))
        while todo:
            w = todo.pop(0)
            # Embedded icons are XEmbed plugs; trayer's own windows are not.
            if self._prop(w, "_XEMBED_INFO") is None:
                todo.extend(self._children(w))
                continue
            info = self.window_info(w)
            if info is None:
                continue
            icons.append(TrayIcon(w, self.window_pid(w), self.window_class(w),
                                  info["x"], info["y"], info["width"], info["height"],
                                  info["map_state"] == "IsViewable"))
        return icons

    def tray_icon(self, program=None, wm_class=None):
        """The icon of program (Program or pid) or of WM_CLASS class name."""
        pid = getattr(program, "pid", program)
        for icon in self.tray_icons():
            if pid is not None and icon.pid != pid:
                continue
            if wm_class is not None and (icon.wm_class is None or wm_class not in icon.wm_class):
                continue
            return icon
        return None

    def wait_tray_icon(self, program=None, timeout=TIMEOUT, wm_class=None):
        """Wait until the program's icon is embedded, shown, sized and has
        stopped moving (the panel grows and re-lays its icons after an
        embed, so a first position can be stale)."""
        seen = []

        def look():
            icon = self.tray_icon(program, wm_class)
            if not (icon and icon.viewable and icon.width > 1 and icon.height > 1):
                seen.clear()
                return None
            seen.append(icon)
            if len(seen) >= 3 and seen[-3] == seen[-1]:
                return icon
            return None
        return wait_for(look, timeout, interval=0.1,
                        message=lambda: "tray icon of %r, settled; icons: %s"
                        % (program if program is not None else wm_class,
                           self.tray_icons()))

    def click_tray_icon(self, icon_or_program, button=1):
        """Click the middle of a tray icon (TrayIcon, Program or pid), where
        it is now."""
        icon = icon_or_program
        if isinstance(icon, TrayIcon):
            icon = self.wait_tray_icon(icon.pid) if icon.pid else icon
        else:
            icon = self.wait_tray_icon(icon_or_program)
        self.click(*icon.center, button=button)
        return icon

    # -- xfconf and compositing ----------------------------------------------

    def xfconf_get(self, channel, prop):
        """A property's value as xfconf-query prints it, None if unset."""
        r = subprocess.run(["xfconf-query", "-c", channel, "-p", prop],
                           env=self._daemon_env(quiet_a11y=True), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=START_TIMEOUT)
        if r.returncode != 0:
            return None
        return r.stdout.decode(errors="replace").rstrip("\n")

    def xfconf_set(self, channel, prop, value):
        """Set (creating if needed) a bool, int or string property."""
        if isinstance(value, bool):
            kind, text = "bool", "true" if value else "false"
        elif isinstance(value, int):
            kind, text = "int", str(value)
        else:
            kind, text = "string", str(value)
        self.run(["xfconf-query", "-c", channel, "-p", prop, "-n", "-t", kind, "-s", text],
                 timeout=START_TIMEOUT)

    def compositing_setting(self):
        """xfwm4's /general/use_compositing: True, False or None if unset."""
        v = self.xfconf_get("xfwm4", "/general/use_compositing")
        return None if v is None else v == "true"

    def set_compositing(self, on):
        self.xfconf_set("xfwm4", "/general/use_compositing", bool(on))

    def compositor_active(self):
        """Whether a compositing manager owns _NET_WM_CM_S0."""
        return self.selection_owner("_NET_WM_CM_S0") != 0

    def wait_compositor(self, active, timeout=TIMEOUT):
        wait_for(lambda: self.compositor_active() == active, timeout,
                 message="_NET_WM_CM_S0 %s" % ("owned" if active else "released"))


# -- AT-SPI ------------------------------------------------------------------

@dataclass(frozen=True)
class Node:
    """A snapshot of one accessible object."""
    path: tuple          # child indices from the application
    role: str            # pyatspi role name: "push button", "text", "menu item"...
    name: str
    states: frozenset    # "sensitive", "showing", "visible", "checked"...
    actions: tuple       # action names, e.g. ("click", "press", "release")
    text: Optional[str]  # full text when it has the Text interface
    extents: Optional[tuple]  # (x, y, width, height) on the screen
    child_count: int
    description: str

    @property
    def sensitive(self):
        return "sensitive" in self.states

    @property
    def showing(self):
        return "showing" in self.states

    @property
    def visible(self):
        return "visible" in self.states


@dataclass(frozen=True)
class Dialog:
    node: Node        # role "dialog" or "alert"; an alert's name is its kind
    texts: tuple      # label texts, top to bottom
    buttons: tuple    # push button names


Table = namedtuple("Table", "columns rows")


class Accessibility:
    """AT-SPI queries against one Desktop.

    app is an application name (as AT-SPI shows it: the program's file
    name), a pid, or a Program.  A widget is chosen by node=Node or by
    role=, name= (exact), name_re=, showing=, within= (Node or path) and
    index= (n-th match in tree order).
    """

    def __init__(self, desktop):
        self.desktop = desktop

    def _call(self, op, app=None, timeout=30, **params):
        req = dict(params, op=op)
        if app is not None:
            if isinstance(app, str):
                req["app"] = {"name": app}
            else:
                req["app"] = {"pid": getattr(app, "pid", app)}
        env = self.desktop._daemon_env()
        try:
            r = subprocess.run([SYSTEM_PYTHON, A11Y_AGENT, json.dumps(req)], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise A11yError("AT-SPI %s did not answer in %ss" % (op, timeout)) from None
        try:
            reply = json.loads(r.stdout.decode())
        except ValueError:
            raise A11yError("AT-SPI helper failed (%d): %s%s" % (
                r.returncode, r.stdout.decode(errors="replace"),
                r.stderr.decode(errors="replace"))) from None
        if "error" in reply:
            cls = A11yNotFound if reply.get("kind") == "not_found" else A11yError
            raise cls(reply["error"])
        return reply["result"]

    @staticmethod
    def _target(node, sel):
        if node is not None:
            return {"path": list(node.path)}
        within = sel.get("within")
        if isinstance(within, Node):
            sel["within"] = list(within.path)
        elif within is not None:
            sel["within"] = list(within)
        return sel

    @staticmethod
    def _node(d):
        return Node(tuple(d["path"]), d["role"], d["name"], frozenset(d["states"]),
                    tuple(d["actions"]), d["text"],
                    tuple(d["extents"]) if d["extents"] else None,
                    d["child_count"], d["description"])

    def applications(self):
        """[(name, pid)] of programs on the AT-SPI bus."""
        return [(a["name"], a["pid"]) for a in self._call("apps")]

    def wait_app(self, app, timeout=TIMEOUT):
        """Wait until app has joined the accessibility bus."""
        def look():
            for name, pid in self.applications():
                if (isinstance(app, str) and name == app) or \
                        (not isinstance(app, str) and pid == getattr(app, "pid", app)):
                    return True
            return False
        wait_for(look, timeout, message=lambda: "%r on the AT-SPI bus; apps: %s"
                 % (app, _describe(self.applications)))

    def find_all(self, app, role=None, name=None, **sel):
        sel = self._target(None, dict(sel, role=role, name=name))
        return [self._node(d) for d in self._call("find", app, select=sel, all=True)]

    def find(self, app, role=None, name=None, **sel):
        """The matching Node, or None."""
        sel = self._target(None, dict(sel, role=role, name=name))
        found = self._call("find", app, select=sel, all=False)
        return self._node(found[0]) if found else None

    def get(self, app, role=None, name=None, **sel):
        """Like find, but raises A11yNotFound with the app's tree."""
        node = self.find(app, role, name, **sel)
        if node is None:
            raise A11yNotFound("no %s in %r:\n%s" % (dict(sel, role=role, name=name),
                                                     app, _describe(lambda: self.dump(app))))
        return node

    def wait_find(self, app, role=None, name=None, timeout=TIMEOUT, **sel):
        """Wait until a matching Node exists."""
        return wait_for(lambda: self.find(app, role, name, **sel), timeout,
                        ignore=(A11yNotFound,),
                        message="%s in %r" % (dict(sel, role=role, name=name), app))

    def refresh(self, app, node):
        """node re-read by its path."""
        return self._node(self._call("info", app, select={"path": list(node.path)}))

    def text(self, app, node=None, **sel):
        """The full text of a text widget (Text interface)."""
        return self._call("text", app, select=self._target(node, sel))

    def set_text(self, app, text, node=None, **sel):
        """Replace a widget's text (EditableText); returns the new text."""
        return self._call("set_text", app, select=self._target(node, sel), text=text)

    def press(self, app, node=None, action="click", **sel):
        """Run a widget's action (a button's "click") as a user would."""
        return self._call("action", app, select=self._target(node, sel), action=action)

    def states(self, app, node=None, **sel):
        return frozenset(self._call("info", app, select=self._target(node, sel))["states"])

    def is_sensitive(self, app, node=None, **sel):
        return "sensitive" in self.states(app, node, **sel)

    def is_showing(self, app, node=None, **sel):
        return "showing" in self.states(app, node, **sel)

    def is_visible(self, app, node=None, **sel):
        return "visible" in self.states(app, node, **sel)

    def table(self, app, node=None, **sel):
        """Table(columns, rows) of a list/tree view (rows of cell texts)."""
        t = self._call("table", app, select=self._target(node, sel))
        return Table(t["columns"], [list(r) for r in t["rows"]])

    def list_items(self, app, node=None, **sel):
        """Rows of a list/tree view, each a list of its cells' texts."""
        return self.table(app, node, **sel).rows

    def select_row(self, app, row, node=None, **sel):
        """Select row (0-based) of a list/tree view, as a click on it would."""
        return self._call("select_row", app, select=self._target(node, sel), row=row)

    def selected_rows(self, app, node=None, **sel):
        return self._call("selected_rows", app, select=self._target(node, sel))

    def char_extents(self, app, offset, node=None, **sel):
        """(x, y, width, height) on the screen of a text's character at
        offset (negative: from the end, -1 the last)."""
        return tuple(self._call("char_extents", app, select=self._target(node, sel),
                                offset=offset))

    def activate_menu(self, app, path):
        """Click menu items by name, e.g. ["Опции", "Справка"]; the first
        name is looked up in the whole app (menu bar or popped-up menu)."""
        return self._call("menu", app, names=list(path))

    def dialogs(self, app):
        """Open dialogs and alerts of app, as Dialog."""
        return [Dialog(self._node(d["node"]), tuple(d["texts"]), tuple(d["buttons"]))
                for d in self._call("dialogs", app)]

    def wait_dialog(self, app, text=None, timeout=TIMEOUT):
        """Wait for a dialog, optionally one with a label containing text."""
        def look():
            for d in self.dialogs(app):
                if text is None or any(text in t for t in d.texts):
                    return d
            return None
        return wait_for(look, timeout, ignore=(A11yNotFound,),
                        message="dialog%s in %r" % (" with %r" % text if text else "", app))

    def dump(self, app):
        """The app's accessible tree as indented text, for messages."""
        return self._call("dump", app)
