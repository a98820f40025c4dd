"""The install for one user, read as a desktop reads it: cmake --install into
a temporary prefix, the menu entry and icon found through GIO and GTK's icon
theme, the entry launched through GIO, the installed program in the tray."""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from desktop import SYSTEM_PYTHON, Desktop, wait_for
from desktop.processes import as_user
from tarvelin_case import TARVELIN, TITLE

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("TARVELIN_BUILD", os.path.dirname(os.path.abspath(TARVELIN)))
CMAKE = os.environ.get("CMAKE", "cmake")
SIZES = (16, 22, 24, 32, 48, 64, 128)


def installed_files(prefix):
    """Every file and link under prefix (folders aside)."""
    found = set()
    for folder, _, names in os.walk(prefix):
        found.update(os.path.join(folder, n) for n in names)
    return found


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop().start()
        self.addCleanup(self.desk.stop)
        # A blank in the prefix: the entry's Exec must be quoted to work.
        self.prefix = os.path.join(self.desk.tmp, "my apps")
        self.share = os.path.join(self.prefix, "share")
        self.program = os.path.join(self.prefix, "lib", "tarvelin", "tarvelin")

    def install(self):
        # The component's own manifest: build/install_manifest.txt stays
        # the user's, for their uninstall.
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", self.prefix,
                            "--component", "tarvelin"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(BUILD, "install_manifest_tarvelin.txt")) as f:
            return set(f.read().split("\n")) - {""}

    def lookup_and_launch(self):
        """What menu_lookup.py finds and launches with XDG_DATA_HOME at the
        prefix (and only the system's own data besides)."""
        result = os.path.join(self.desk.tmp, "lookup.json")
        env = self.desk.env({"XDG_DATA_HOME": self.share, "XDG_DATA_DIRS": "/usr/share"})
        # The launched program inherits these: files, never a pipe we read.
        with open(os.path.join(self.desk.logs, "launched.log"), "wb") as log:
            subprocess.run([SYSTEM_PYTHON, os.path.join(HERE, "menu_lookup.py"), result],
                           env=env, cwd=self.desk.home, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, timeout=60, check=True)
        with open(result) as f:
            return json.load(f)

    def test_menu_entry_and_icon_resolve_and_launch_the_installed_program(self):
        manifest = self.install()
        # Uninstalling by the manifest removes every file the install made.
        self.assertEqual(manifest, installed_files(self.prefix))
        self.assertTrue(os.access(os.path.dirname(self.program), os.W_OK))
        self.assertEqual(os.path.realpath(os.path.join(self.prefix, "bin", "tarvelin")),
                         self.program)

        entry_file = os.path.join(self.share, "applications", "tarvelin.desktop")
        r = subprocess.run(["desktop-file-validate", entry_file], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

        found = self.lookup_and_launch()
        entry, icons = found.get("entry"), found.get("icons", {})
        print("\nresolved menu entry:", json.dumps(entry, indent=1, ensure_ascii=False))
        print("resolved icons:", json.dumps(icons, indent=1))
        self.assertIsNotNone(entry, "GIO did not find tarvelin.desktop; lookup output:\n"
                             + self.desk.log("launched"))
        self.assertEqual(entry["file"], entry_file)
        # (GIO's own "executable" is cut at the first blank even when
        # quoted; the launch below is what counts.)
        self.assertEqual((entry["name"], entry["icon"]), ("Tarvelin", "tarvelin"))
        self.assertEqual(entry["commandline"], '"%s"' % self.program)
        self.assertIn("Utility", entry["categories"].split(";"))
        self.assertTrue(entry["should_show"] and entry["listed"])
        for size in SIZES:
            self.assertEqual(icons.get(str(size)), {
                "file": os.path.join(self.share, "icons", "hicolor", "%dx%d" % (size, size),
                                     "apps", "tarvelin.png"),
                "width": size, "height": size}, size)
        self.assertTrue(found["launched"])

        # The installed copy, started from its entry, shows its tray icon
        # and opens its window from there.
        def installed_icon():
            for icon in self.desk.tray_icons():
                try:
                    if os.readlink("/proc/%d/exe" % icon.pid) == self.program:
                        return icon
                except (OSError, TypeError):
                    pass
            return None
        icon = wait_for(installed_icon, message=lambda: "the installed program's tray icon; "
                        "launch output:\n" + self.desk.log("launched"))
        icon = self.desk.wait_tray_icon(icon.pid)
        self.desk.click_tray_icon(icon)
        self.desk.wait_window(TITLE, pid=icon.pid)

        # Its list is saved beside it, in the folder the install made, not
        # where the launcher left it (the lookup's folder, HOME).
        a11y, pid = self.desk.a11y, icon.pid
        a11y.wait_find(pid, role="frame", name=TITLE, showing=True)
        self.click_node(a11y.get(pid, role="text", index=0))
        self.desk.key("g", "a", "m", "e")
        def apply_button():
            return a11y.get(pid, role="push button", name="Применить")
        wait_for(lambda: apply_button().sensitive, message="Apply enabled by the typing")
        self.click_node(apply_button())
        saved = os.path.join(os.path.dirname(self.program), "spisok.txt")
        wait_for(lambda: os.path.exists(saved), message="the list beside the installed program")
        with open(saved) as f:
            self.assertEqual(f.read().splitlines(), ["game"])

    def click_node(self, node):
        x, y, width, height = node.extents
        self.desk.click(x + width // 2, y + height // 2)


class FailedInstallTest(unittest.TestCase):
    """An install that cannot finish leaves nothing, or the list of what it
    did install where uninstalling reads it."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="install-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.prefix = os.path.join(self.tmp, "apps")
        os.makedirs(self.prefix)

    def install(self, user=None):
        argv = [CMAKE, "--install", BUILD, "--prefix", self.prefix, "--component", "tarvelin"]
        if user:
            argv = as_user(user) + argv
        return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def manifest(self):
        with open(os.path.join(BUILD, "install_manifest_tarvelin.txt")) as f:
            return set(f.read().split("\n")) - {""}

    def test_a_user_who_may_not_write_the_build_folder_installs_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("installing as another user needs root")
        # Root's build (as CI and a root run of the build leave it), an
        # unprivileged user's own prefix.
        nobody = pwd.getpwnam("nobody")
        os.chmod(self.tmp, 0o755)
        os.chown(self.prefix, nobody.pw_uid, nobody.pw_gid)
        r = self.install(user="nobody")
        if r.returncode == 0:
            self.assertEqual(self.manifest(), installed_files(self.prefix))
        else:
            self.assertEqual(installed_files(self.prefix), set(), r.stdout + r.stderr)
            # (A build in a folder closed to others, root's home, is not
            # even read.)
            readable = subprocess.run(as_user("nobody") + ["test", "-r", os.path.join(
                BUILD, "cmake_install.cmake")], stdin=subprocess.DEVNULL).returncode == 0
            if readable:
                self.assertIn("Nothing was installed", r.stderr)

    def test_an_install_that_fails_half_way_lists_what_it_installed(self):
        # A file where the link's folder would go: the icons and the
        # program go in first.
        blocker = os.path.join(self.prefix, "bin")
        open(blocker, "w").close()
        r = self.install()
        self.assertNotEqual(r.returncode, 0)
        installed = installed_files(self.prefix) - {blocker}
        self.assertIn(os.path.join(self.prefix, "lib", "tarvelin", "tarvelin"), installed)
        self.assertEqual(self.manifest(), installed)
        self.assertIn(os.path.join(BUILD, "install_manifest_tarvelin.txt"), r.stdout)


if __name__ == "__main__":
    unittest.main()
