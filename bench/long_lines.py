"""What a list with very long lines costs the window, beside the same list
without them, measured side by side on the headless desktop. Prints ratios;
asserts nothing.

    /usr/bin/python3 bench/long_lines.py [rounds]

The long list is one game and five lines of 1 MB each; the short one is the
same game and five short lines. Each round starts a copy with each list in
turn and measures: exec to the tray icon; a tray click to the window on the
screen; the processor time the program then uses over ten seconds with the
window shown and focused (the caret blinks); and how long a second start
takes to be answered (the running copy shows its window, the new one ends).
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Desktop, wait_for  # noqa: E402

TARVELIN = os.environ.get("TARVELIN", os.path.join(ROOT, "build", "tarvelin"))
TITLE = "Tarvelin v1.2 beta"
PLAIN = {"NO_AT_BRIDGE": "1"}
SHOWN_SECONDS = 10.0
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid, "rb") as f:
        fields = f.read().rsplit(b")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def program_copy(desk, name, lines):
    folder = os.path.join(desk.tmp, name)
    os.makedirs(folder)
    exe = os.path.join(folder, "tarvelin")
    shutil.copy2(TARVELIN, exe)
    with open(os.path.join(folder, "spisok.txt"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
    return exe


def measure(desk, exe):
    started = time.monotonic()
    prog = desk.start_program([exe], extra_env=PLAIN)
    # The panel keeps an icon off the screen until the program draws it.
    icon = wait_for(lambda: (lambda i: i if i.x >= 0 and i.y >= 0 else None)(desk.wait_tray_icon(prog, timeout=60)),
                    timeout=60, message="the tray icon on the screen")
    to_icon = time.monotonic() - started

    clicked = time.monotonic()
    desk.click_tray_icon(icon)
    wid = desk.wait_window(TITLE, pid=prog.pid, viewable=True, timeout=60)
    to_window = time.monotonic() - clicked
    desk.activate_window(wid)
    before = cpu_seconds(prog.pid)
    time.sleep(SHOWN_SECONDS)
    shown_cpu = cpu_seconds(prog.pid) - before

    # A second start while the window shows: answered when it ends.
    desk.minimize_window(wid)
    wait_for(lambda: not desk.window_viewable(wid), message="hidden into the tray")
    asked = time.monotonic()
    second = subprocess.run([exe], env=desk.env(PLAIN), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    answered = time.monotonic() - asked
    if second.returncode != 0:
        print("  second start ended with %d: %s" % (second.returncode, second.stderr.decode().strip()))
    prog.stop()
    return to_icon, to_window, shown_cpu, answered


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    rng = random.Random(1)
    with Desktop() as desk:
        game = desk.game_name("game")
        long_lines = ["".join(rng.choice("abcdefghij klmnop") for _ in range(1 << 20)) for _ in range(5)]
        short_exe = program_copy(desk, "short", [game] + ["line %d" % i for i in range(5)])
        long_exe = program_copy(desk, "long", [game] + long_lines)
        figures = {short_exe: [], long_exe: []}
        for _ in range(rounds):
            for exe in (short_exe, long_exe):
                figures[exe].append(measure(desk, exe))
        names = ["start-up to the tray icon", "tray click to the window shown",
                 "CPU over %.0f s with the window shown" % SHOWN_SECONDS, "a second start answered"]
        print("a list of one game and five lines of 1 MB beside one of five short lines (median of %d):"
              % rounds)
        for i, name in enumerate(names):
            short = statistics.median(f[i] for f in figures[short_exe])
            long = statistics.median(f[i] for f in figures[long_exe])
            ratio = long / short if short > 0 else float("inf")
            print("  %-40s long %8.1f ms, short %8.1f ms, ratio %.2f" % (name, long * 1e3, short * 1e3, ratio))


if __name__ == "__main__":
    main()
