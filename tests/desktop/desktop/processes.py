"""Processes and waits: bounded polling, the fixture's errors, a started
Program, and what /proc says of a process."""

import os
import pwd
import select
import shutil
import signal
import subprocess
import time

TIMEOUT = 10.0         # default bound for waits on the program under test
START_TIMEOUT = 30.0   # bound for each daemon of the desktop to come up
STOP_TIMEOUT = 5.0     # how long a process gets after SIGTERM before SIGKILL


class DesktopError(RuntimeError):
    """The desktop itself failed (a daemon did not start, a tool failed)."""


class WaitTimeout(AssertionError):
    """Something the test waited for did not happen in time."""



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
            what = describe(message) if callable(message) else message
            what = what or getattr(predicate, "__name__", repr(predicate))
            raise WaitTimeout("timed out after %.1fs waiting for %s (last: %r)"
                              % (timeout, what, last))
        time.sleep(interval)


def read_line_from_fd(fd, timeout, proc, what):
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


def signal_group(pid, sig):
    try:
        os.killpg(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def proc_stat(pid):
    """(state, session id, start time) of a process, or None when it is
    gone.  Read as bytes: another program's name may be any bytes, cut
    anywhere.  The start time (clock ticks after boot) tells the process
    apart from a later one given the same id."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    rest = stat[stat.rindex(b")") + 2:].split()
    return rest[0].decode("ascii"), int(rest[3]), int(rest[19])


class Process(tuple):
    """(pid, command line) of a process found in /proc, and its start time:
    together they name that process for good, whatever is given its id
    once it has ended."""

    def __new__(cls, pid, cmd, started):
        self = tuple.__new__(cls, (pid, cmd))
        self.started = started
        return self

    @property
    def pid(self):
        return self[0]

    def ended(self):
        """It has ended (a zombie has), though its id may be another's now."""
        st = proc_stat(self.pid)
        return st is None or st[2] != self.started or st[0] in ("Z", "X")

    def kill(self):
        """SIGKILL, through a pidfd opened before the process is
        recognised: never another process that has its id by now."""
        try:
            fd = os.pidfd_open(self.pid)
        except OSError:
            return
        try:
            if not self.ended():
                signal.pidfd_send_signal(fd, signal.SIGKILL)
        except OSError:
            pass
        finally:
            os.close(fd)


def proc_cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def as_user(user):
    """setpriv words that run the command after them as local user (name)."""
    pw = pwd.getpwnam(user)
    # By full path: the program's own PATH may lack it.
    setpriv = shutil.which("setpriv") or "/usr/bin/setpriv"
    return [setpriv, "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid,
            "--init-groups", "--"]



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
        signal_group(self.pid, signal.SIGKILL)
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
        signal_group(self.pid, signal.SIGKILL)
        try:
            self._popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DesktopError("pid %d survived SIGKILL" % self.pid) from None
        return self.returncode


def describe(fn):
    """fn() for a failure message; its own failure must not hide the first."""
    try:
        return fn()
    except Exception as e:
        return "<unavailable: %s>" % e
