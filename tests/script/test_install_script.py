"""script/install's branches, with stand-ins for id, sudo, dpkg-query,
apt-get and sleep first in PATH: who runs apt, what it is asked, what is
said when apt or sudo fails, and how long a held lock is waited for."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TARVELIN_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
INSTALL = os.path.join(SOURCE, "script", "install")
MISSING = "xfconf"  # the one package of "script/install run" the stand-in says is missing

OK = "exit 0"
NO_CANDIDATE = "echo \"E: Package 'xfconf' has no installation candidate\" >&2; exit 100"
EXPIRED = ("echo 'E: Release file for http://mirror.invalid/debian/dists/testing/InRelease is expired"
           " (invalid since 10d 1h 2min 3s). Updates for this repository will not be applied.' >&2; exit 100")
LOCK_ERROR = ("echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)' >&2;"
              " echo 'E: Unable to lock directory /var/lib/apt/lists/' >&2; exit 100")


def lock_held_for(tries):
    """apt-get update that meets another program's lock on its first tries."""
    return ('n=$(cat "$DIR/update-tries" 2>/dev/null || echo 0); n=$((n + 1)); echo $n >"$DIR/update-tries";'
            ' if [ $n -le %d ]; then %s; fi; exit 0' % (tries, LOCK_ERROR))


SUDO = {
    # sudo -n works (no password needed); it runs what follows its options.
    "ok": 'case "$1" in -n) shift;; -v) exit 1;; esac\n[ "$1" = true ] && exit 0\nexec "$@"\n',
    # It would ask for a password: -n refuses, as the real one does.
    "refuses": 'echo "sudo: a password is required" >&2\nexit 1\n',
}


class InstallScriptTest(unittest.TestCase):
    def run_install(self, uid, sudo, update, install, missing=MISSING):
        """script/install run with the stand-ins of a row, missing the
        package missing (or none): (status, stdout, stderr, calls made of
        sudo, apt-get and sleep)."""
        folder = tempfile.mkdtemp(prefix="tarvelin-install-")
        self.addCleanup(shutil.rmtree, folder)
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        calls = os.path.join(folder, "calls")
        tools = {
            "id": '[ "$1" = -u ] && { echo %d; exit 0; }\nexec /usr/bin/id "$@"\n' % uid,
            "dpkg-query": ('for p; do :; done\n[ "$p" = %s ] && exit 1\nprintf "install ok installed"\n'
                           % (missing or "-none-")),
            "apt-get": ('echo "apt-get $*" >>"$DIR/calls"\nfor a; do case "$a" in update|install) verb=$a;'
                        ' break;; esac; done\nif [ "$verb" = update ]; then %s; else %s; fi\n' % (update, install)),
            "sleep": 'echo "sleep $*" >>"$DIR/calls"\n',
        }
        if sudo:
            tools["sudo"] = 'echo "sudo $*" >>"$DIR/calls"\n' + SUDO[sudo]
        for name, text in tools.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + text)
            os.chmod(path, 0o755)
        # The machine's own tools but sudo, which is each row's own: where
        # the real one is installed (a fresh root's passwordless one), it
        # would answer for a row that has none.
        system = os.path.join(folder, "system")
        os.mkdir(system)
        for tools_dir in ("/usr/bin", "/bin"):
            for name in os.listdir(tools_dir):
                link = os.path.join(system, name)
                if name != "sudo" and not os.path.lexists(link):
                    os.symlink(os.path.join(tools_dir, name), link)
        env = {"PATH": bin_dir + ":" + system, "DIR": folder, "HOME": folder, "LC_ALL": "C"}
        # No terminal: sudo may not ask for a password.
        done = subprocess.run(["/bin/bash", INSTALL, "run"], cwd=SOURCE, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60, start_new_session=True)
        try:
            with open(calls) as f:
                made = f.read().splitlines()
        except FileNotFoundError:
            made = []
        return done.returncode, done.stdout, done.stderr, made

    def apt_verbs(self, calls):
        return [next(word for word in call.split() if word in ("update", "install"))
                for call in calls if call.startswith("apt-get ")]

    def test_apt_failures_are_said_in_apts_words_and_stop_with_its_status(self):
        # (row, uid, sudo, update, install, apt's error, apt-get verbs run)
        rows = [
            ("no installation candidate, as root", 0, None, OK, NO_CANDIDATE,
             "E: Package 'xfconf' has no installation candidate", ["update", "install"]),
            ("no installation candidate, through sudo", 1000, "ok", OK, NO_CANDIDATE,
             "E: Package 'xfconf' has no installation candidate", ["update", "install"]),
            ("an expired release file", 1000, "ok", EXPIRED, OK, "E: Release file for", ["update"]),
            ("a lists lock held past the wait", 1000, "ok", lock_held_for(10 ** 6), OK,
             "E: Could not get lock /var/lib/apt/lists/lock", ["update"] * 61),
        ]
        for row, uid, sudo, update, install, error, verbs in rows:
            with self.subTest(row):
                status, _, errors, calls = self.run_install(uid, sudo, update, install)
                self.assertEqual(status, 100, errors)
                self.assertIn(error, errors)
                # Said once, however often it was met.
                self.assertEqual(errors.count(error), 1, errors)
                self.assertIn("apt-get %s failed with status 100" % verbs[-1], errors)
                self.assertNotIn("sudo could not", errors)
                self.assertEqual(self.apt_verbs(calls), verbs)

    def test_a_held_lock_is_waited_for_up_to_five_minutes(self):
        status, out, errors, calls = self.run_install(1000, "ok", lock_held_for(3), OK)
        self.assertEqual(status, 0, errors)
        self.assertEqual(self.apt_verbs(calls), ["update"] * 4 + ["install"])
        self.assertEqual([call for call in calls if call.startswith("sleep")], ["sleep 5"] * 3)
        self.assertEqual(errors.count("Waiting for the package manager"), 1, errors)
        # The lock's errors of the tries before are not shown: the wait ended well.
        self.assertNotIn("E: ", errors)
        # dpkg's lock is apt's own to wait for, as long.
        install = [call for call in calls if call.startswith("apt-get") and " install " in call]
        self.assertEqual(len(install), 1)
        self.assertIn("-o DPkg::Lock::Timeout=300", install[0])
        self.assertIn("Installing: " + MISSING, out)

    def test_root_runs_apt_itself_and_a_user_through_sudo(self):
        # (row, uid, sudo, calls expected)
        apt = "apt-get -q -o DPkg::Lock::Timeout=300 "
        rows = [
            ("root", 0, None, [apt + "update", apt + "install -y --no-install-recommends " + MISSING]),
            ("a user sudo lets in", 1000, "ok",
             ["sudo -n true",
              "sudo -n env DEBIAN_FRONTEND=noninteractive " + apt + "update", apt + "update",
              "sudo -n env DEBIAN_FRONTEND=noninteractive " + apt + "install -y --no-install-recommends " + MISSING,
              apt + "install -y --no-install-recommends " + MISSING]),
        ]
        for row, uid, sudo, expected in rows:
            with self.subTest(row):
                status, _, errors, calls = self.run_install(uid, sudo, OK, OK)
                self.assertEqual(status, 0, errors)
                self.assertEqual(calls, expected)
                self.assertEqual(errors, "")

    def test_where_sudo_cannot_help_it_says_so_and_what_to_run_as_root(self):
        # (row, sudo)
        for row, sudo in [("no sudo", None), ("sudo would ask, with no terminal", "refuses")]:
            with self.subTest(row):
                status, _, errors, calls = self.run_install(1000, sudo, OK, OK)
                self.assertEqual(status, 0, errors)
                self.assertIn("sudo could not", errors)
                self.assertIn("apt-get update && apt-get install -y --no-install-recommends " + MISSING, errors)
                self.assertEqual(self.apt_verbs(calls), [])

    def test_nothing_missing_asks_nothing(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                status, out, errors, calls = self.run_install(uid, "refuses", OK, NO_CANDIDATE, missing=None)
                self.assertEqual((status, out, errors, calls), (0, "", "", []))


if __name__ == "__main__":
    unittest.main()
