"""Runs tarvelin on a headless Xfce desktop (Xvfb, xfwm4, the panel) when there
is no display: opens its window from the tray, saves a screenshot, and keeps
running until the program ends or Ctrl-C."""

import os
import signal
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Desktop  # noqa: E402

EXE = os.path.join(ROOT, "build", "tarvelin")
SHOT = os.path.join(ROOT, "build", "screenshot.png")


def main():
    # Said at once, not at exit, when standard output is no terminal.
    sys.stdout.reconfigure(line_buffering=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with Desktop() as desk:
        prog = desk.start_program([EXE], cwd=os.path.dirname(EXE))
        desk.click_tray_icon(desk.wait_tray_icon(prog))
        desk.wait_window("Tarvelin v1.2 beta", pid=prog.pid)
        desk.screenshot(SHOT)
        print("Tarvelin runs on the headless display %s; its tray icon is in the Xfce"
              " panel at the top left of the screen." % desk.display)
        print("Screenshot of its window: %s" % SHOT)
        print("Look again with:  DISPLAY=%s import -window root shot.png" % desk.display)
        print("Press Ctrl-C to stop.")
        try:
            prog.wait(timeout=None)
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
