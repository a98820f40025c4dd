"""The built program under valgrind memcheck on the headless desktop.

A user's session in short: a saved list whose game starts and ends twice
(real ps, real xfconf-query, real xfwm4, and a stand-in power manager that
the screen is kept awake through), the window from the tray, the "+"
picker and one pick, the help, an error dialog, and "Убить" in the tray
menu. It passes when memcheck finds no invalid access or use of
uninitialised memory anywhere, and no definitely lost block with a frame of
ours in its stack. What the libraries lose or misread on their own
(fontconfig's caches, GDK's dispatch to a window it destroys) is suppressed
by library frames in tarvelin.supp beside this file; any other leak without a frame of ours
is shown with valgrind's suggested suppression but does not fail the test.

Run with /usr/bin/python3; TARVELIN names the program (default
build/tarvelin). Set SOAK_KEEP=1 to keep valgrind's logs after a pass.
"""

import os
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

from awake_services import POWER, StandIn  # noqa: E402
from desktop import wait_for  # noqa: E402
from desktop.accessibility import A11yError  # noqa: E402
from tarvelin_case import TarvelinCase  # noqa: E402

SUPPRESSIONS = os.path.join(HERE, "tarvelin.supp")
ERROR_EXIT = 97     # valgrind's exit code when it found errors
SLOW = 180.0        # bound for the first start-up under valgrind
STEP = 90.0         # bound for anything else the program does under valgrind
DEACTIVATION = "Деактивация игрового режима."
HELP_START = "Программа позволяет автоматически отключать композитинг"


def _text(node, path, default=""):
    found = node.find(path)
    return found.text if found is not None and found.text is not None else default


class TMemcheckReport:
    """valgrind's XML report: the errors it kept after suppressions."""

    def __init__(self, xml_path, program):
        self.errors = []
        root = ElementTree.parse(xml_path).getroot()
        for error in root.findall("error"):
            # The first stack is where it happened; a second one, where the
            # memory came from (an uninitialised value's allocation).
            stacks = [[{"fn": _text(f, "fn", "???"), "obj": _text(f, "obj"),
                        "file": _text(f, "file"), "line": _text(f, "line")}
                       for f in stack.findall("frame")] for stack in error.findall("stack")]
            what = _text(error, "what") or _text(error, "xwhat/text")
            self.errors.append({"kind": _text(error, "kind"), "what": what,
                                "frames": stacks[0] if stacks else [],
                                "origin": stacks[1] if len(stacks) > 1 else [],
                                "bytes": int(_text(error, "xwhat/leakedbytes", "0")),
                                "blocks": int(_text(error, "xwhat/leakedblocks", "0")),
                                "suppression": _text(error, "suppression/rawtext")})
        # Each leak record counts once, as in valgrind's own summary.
        counts = {_text(p, "unique"): int(_text(p, "count", "0"))
                  for p in root.findall("errorcounts/pair")}
        self.error_count = sum(counts.values()) + sum(
            1 for e in root.findall("error") if _text(e, "unique") not in counts)
        pairs = root.findall("suppcounts/pair")
        self.suppressed = sum(int(_text(p, "count", "0")) for p in pairs)
        self.suppressed_contexts = len(pairs)
        self.program = os.path.realpath(program)

    def summary(self):
        definite = [e for e in self.errors if e["kind"] == "Leak_DefinitelyLost"]
        return ["ERROR SUMMARY: %d errors from %d contexts (suppressed: %d from %d)"
                % (self.error_count, len(self.errors), self.suppressed, self.suppressed_contexts),
                "definitely lost: %d bytes in %d blocks (not suppressed)"
                % (sum(e["bytes"] for e in definite), sum(e["blocks"] for e in definite))]

    def ours(self, frame):
        # Everything linked into the executable is ours; main() alone says
        # nothing, every allocation of the main thread passes through it.
        return (frame["obj"] and os.path.realpath(frame["obj"]) == self.program
                and frame["fn"] != "main")

    def failures(self):
        """Errors that fail the test: any invalid access or uninitialised
        use, and definite leaks allocated through our code."""
        bad = []
        for error in self.errors:
            if error["kind"].startswith("Leak_"):
                if error["kind"] == "Leak_DefinitelyLost" and any(map(self.ours, error["frames"])):
                    bad.append(error)
            else:
                bad.append(error)
        return bad

    def library_leaks(self):
        return [e for e in self.errors if e["kind"].startswith("Leak_") and e not in self.failures()]

    def describe(self, error):
        def frames(stack):
            # Deep enough to show the first frame of ours.
            depth = max([25] + [i + 4 for i, f in enumerate(stack) if self.ours(f)][:1])
            for frame in stack[:depth]:
                where = "%s:%s" % (frame["file"], frame["line"]) if frame["file"] else frame["obj"]
                yield "    %s (%s)" % (frame["fn"], where)
        lines = ["%s: %s" % (error["kind"], error["what"])] + list(frames(error["frames"]))
        if error["origin"]:
            lines += ["  from:"] + list(frames(error["origin"]))
        return "\n".join(lines)


class ValgrindTest(TarvelinCase):
    def setUp(self):
        super().setUp()
        self.logs = tempfile.mkdtemp(prefix="tarvelin-valgrind-")
        self.log_path = os.path.join(self.logs, "memcheck.log")
        self.xml_path = os.path.join(self.logs, "memcheck.xml")

    def start_under_valgrind(self, saved_list):
        with open(self.list_path, "w") as f:
            f.write(saved_list)
        argv = ["valgrind", "--tool=memcheck", "--leak-check=full",
                "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                "--error-exitcode=%d" % ERROR_EXIT, "--num-callers=100",
                "--track-origins=yes", "--suppressions=" + SUPPRESSIONS,
                "--gen-suppressions=all", "--log-file=" + self.log_path,
                "--xml=yes", "--xml-file=" + self.xml_path, self.exe]
        # GLib's slice allocator and lazy freeing hide blocks from memcheck.
        env = {"G_SLICE": "always-malloc", "G_DEBUG": "gc-friendly"}
        self.prog = self.desk.start_program(argv, cwd=self.desk.tmp, extra_env=env,
                                            name="tarvelin")
        self.addCleanup(self.prog.stop)
        self.icon = self.desk.wait_tray_icon(self.prog, timeout=SLOW)

    def compositing_becomes(self, on):
        wait_for(lambda: self.desk.compositing_setting() == on, STEP,
                 message="use_compositing %s" % on)
        self.desk.wait_compositor(on, timeout=STEP)

    def show_window(self):
        self.desk.click_tray_icon(self.icon)
        self.a11y.wait_find(self.prog, role="frame", name="Tarvelin v1.2 beta", showing=True,
                            timeout=STEP)

    def close_dialog(self, dialog, button):
        self.a11y.press(self.prog, role="push button", name=button, within=dialog.node)
        wait_for(lambda: not self.a11y.dialogs(self.prog), STEP, message="dialog closed")

    def test_a_session_has_no_memory_errors(self):
        game_name = self.desk.game_name("soakgame")
        power = StandIn(self.desk, POWER)
        self.addCleanup(power.close)
        self.start_under_valgrind(game_name + "\n")

        # Two rounds of a game: real ticks switch compositing off and on,
        # and take and give back the inhibit.
        for _ in range(2):
            game = self.desk.start_fake_game(game_name)
            self.compositing_becomes(False)
            power.wait_held_by(self.prog.pid, STEP)
            game.kill()
            self.compositing_becomes(True)
            power.wait_nothing_held(STEP)

        self.show_window()
        log = wait_for(lambda: self.log().count(DEACTIVATION) == 2 and self.log(), STEP,
                       message=lambda: "two rounds in the log: %r" % self.log())
        self.assertEqual(log.count("Найден процесс %s. Активация игрового режима." % game_name), 2, log)

        # The picker, and a pick with the mouse: the third name.
        self.a11y.press(self.prog, role="push button", name="+")
        box = wait_for(lambda: self.a11y.find(self.prog, role="table", showing=True), STEP,
                       message="process list shown")
        # Only the first rows are read: every process of a crowded machine,
        # each asked over the accessibility bus under valgrind, takes minutes.
        # The list opens at once and is filled once ps has run.
        def listed():
            count, rows = self.a11y.first_rows(self.prog, 3, node=box)
            return count > 0 and (count, rows)
        count, rows = wait_for(listed, STEP, message="names listed")
        self.assertGreater(count, 3, rows)
        names = [row[0][0] for row in rows]
        # Where the list is now: found as it opened, it may not have been
        # laid out yet.
        x, y, _, h = self.a11y.refresh(self.prog, box).extents
        row_height = rows[0][0][1][3] if 0 < rows[0][0][1][3] < h else 25
        self.desk.click(x + 20, y + row_height * 2 + row_height // 2)
        wait_for(lambda: self.watch_list() == "%s\n%s\n" % (game_name, names[2]), STEP,
                 message=lambda: "%r picked; list is %r" % (names[2], self.watch_list()))
        # The next tick may log after it: the picked name may be running.
        # Under valgrind on a crowded machine one question to the accessibility
        # bus may outlast its own bound while the picker's rows go: asked again.
        wait_for(lambda: "Нажмите \"Применить\"." in self.log(), STEP, message="pick logged",
                 ignore=(A11yError,))

        self.a11y.activate_menu(self.prog, ["Опции", "Справка"])
        self.close_dialog(self.a11y.wait_dialog(self.prog, text=HELP_START, timeout=STEP), "OK")

        # A file where the autostart folder belongs: the standard error dialog.
        autostart = self.desk.autostart_dir(create=False)
        with open(autostart, "w"):
            pass
        self.addCleanup(os.remove, autostart)
        self.a11y.activate_menu(self.prog, ["Опции", "В автозагрузку..."])
        self.close_dialog(self.a11y.wait_dialog(self.prog, text="Unable to create folder", timeout=STEP),
                          "OK")

        self.desk.click_tray_icon(self.icon, button=3)
        self.a11y.activate_menu(self.prog, ["Убить"])
        code = self.prog.wait(timeout=SLOW)

        report = self.read_report()
        failures = report.failures()
        if failures:
            self.fail("memcheck found:\n\n%s\n\nvalgrind's logs: %s"
                      % ("\n\n".join(map(report.describe, failures)), self.logs))
        # Library leaks alone still make valgrind exit with its error code.
        allowed = (0, ERROR_EXIT) if report.errors else (0,)
        self.assertIn(code, allowed, "exit code %d; valgrind's logs: %s" % (code, self.logs))
        self.passed = True

    def read_report(self):
        self.assertTrue(os.path.exists(self.xml_path), "valgrind wrote no report")
        report = TMemcheckReport(self.xml_path, self.exe)
        print("\nmemcheck: " + "\n          ".join(report.summary()), file=sys.stderr)
        leaks = report.library_leaks()
        if leaks:
            # Not ours; valgrind's own suppression for each, to judge and add.
            print("definite leaks in libraries only, not failing the test:\n"
                  + "\n\n".join(report.describe(e) + e["suppression"].rstrip() for e in leaks),
                  file=sys.stderr)
        return report

    def tearDown(self):
        if getattr(self, "passed", False) and not os.environ.get("SOAK_KEEP"):
            shutil.rmtree(self.logs, ignore_errors=True)
        else:
            print("valgrind's logs kept in %s" % self.logs, file=sys.stderr)
        super().tearDown()


if __name__ == "__main__":
    unittest.main()
