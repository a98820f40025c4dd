"""Start-up, memory and idle figures of tarvelin beside a minimal GTK 3 tray
program, measured side by side on the headless desktop. Prints ratios;
asserts nothing.

    /usr/bin/python3 bench/bench.py [idle-seconds]
"""

import os
import shutil
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Desktop, wait_for  # noqa: E402

BUILD = os.path.join(ROOT, "build")
TARVELIN = os.path.join(BUILD, "tarvelin")
MINIMAL = os.path.join(BUILD, "bench", "MinimalTray")
# Neither program gets the accessibility bridge: a user's session may not.
PLAIN = {"NO_AT_BRIDGE": "1"}


def status(pid, key):
    with open("/proc/%d/status" % pid, "rb") as f:
        for line in f:
            if line.startswith(key.encode() + b":"):
                return int(line.split()[1])
    raise KeyError(key)


def switches(pid):
    return status(pid, "voluntary_ctxt_switches") + status(pid, "nonvoluntary_ctxt_switches")


def program_copy(desk, name, with_list):
    folder = os.path.join(desk.tmp, name)
    os.makedirs(folder)
    exe = os.path.join(folder, os.path.basename(TARVELIN))
    shutil.copy2(TARVELIN, exe)
    if with_list:
        with open(os.path.join(folder, "spisok.txt"), "w") as f:
            f.write("no-such-game\n")
    return exe


def start_and_embed(desk, argv, extra_env=None):
    """Seconds from exec to the program's icon embedded in the tray."""
    started = time.monotonic()
    prog = desk.start_program(argv, extra_env=dict(PLAIN, **(extra_env or {})))
    wait_for(lambda: desk.tray_icon(prog) is not None, timeout=20, interval=0.002,
             message="icon of %s" % argv[0])
    return time.monotonic() - started, prog


def main():
    idle_seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    with Desktop() as desk:
        exe_plain = program_copy(desk, "first-start", with_list=False)
        exe_list = program_copy(desk, "with-list", with_list=True)

        # Start-up, alternating the two programs so both see the same machine.
        ours, floor = [], []
        for _ in range(7):
            for argv, times in (([exe_plain], ours), ([MINIMAL], floor)):
                seconds, prog = start_and_embed(desk, argv)
                times.append(seconds)
                prog.stop()
        t_ours, t_floor = statistics.median(ours), statistics.median(floor)
        print("start-up to tray icon (median of 7): tarvelin %.1f ms, minimal %.1f ms, ratio %.2f"
              % (t_ours * 1e3, t_floor * 1e3, t_ours / t_floor))

        # Memory after start and idle wake-ups, all three side by side.
        _, minimal = start_and_embed(desk, [MINIMAL])
        _, quiet = start_and_embed(desk, [exe_plain])
        # One copy runs per session bus: the second copy, alone on no bus,
        # runs beside the first instead of showing the first one's window.
        _, ticking = start_and_embed(desk, [exe_list], {"DBUS_SESSION_BUS_ADDRESS":
                                                        "unix:path=" + os.path.join(desk.tmp, "no-bus")})
        time.sleep(1.0)
        rss_min, rss_ours = status(minimal.pid, "VmRSS"), status(quiet.pid, "VmRSS")
        print("resident size after start: tarvelin %d KiB, minimal %d KiB, ratio %.2f"
              % (rss_ours, rss_min, rss_ours / rss_min))

        before = {p: switches(p.pid) for p in (minimal, quiet, ticking)}
        time.sleep(idle_seconds)
        after = {p: switches(p.pid) for p in (minimal, quiet, ticking)}
        per_min = {p: (after[p] - before[p]) * 60.0 / idle_seconds for p in before}
        ticks = idle_seconds / 5.0
        print("context switches per minute, hidden in the tray (%.0f s measured):" % idle_seconds)
        print("  minimal program (its 5 s timer does nothing): %.1f" % per_min[minimal])
        print("  tarvelin, no list (timer off):                %.1f" % per_min[quiet])
        print("  tarvelin, with a list (ticking):              %.1f, %.1f per tick"
              % (per_min[ticking], (after[ticking] - before[ticking]) / ticks))
        for p in (minimal, quiet, ticking):
            p.stop()


if __name__ == "__main__":
    main()
