"""What game mode's switches cost with the real xfconf-query and xfconfd on a
session bus: holding notifications (do-not-disturb read, then switched on;
given back by removing it) beside switching compositing (its setting read,
then switched off; switched on again), the command lines the program runs,
interleaved. Prints medians and ratios; asserts nothing.

    /usr/bin/python3 bench/switch_cost.py [rounds]
"""

import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Desktop  # noqa: E402

COMPOSITING = "xfconf-query -c xfwm4 -p /general/use_compositing"
NOTIFYD = "xfconf-query -c xfce4-notifyd -p /do-not-disturb"
# (what, commands as game mode begins, commands as it ends)
SWITCHES = [
    ("compositing", [COMPOSITING, COMPOSITING + " -n -t bool -s false"], [COMPOSITING + " -n -t bool -s true"]),
    ("notifications", [NOTIFYD, NOTIFYD + " -n -t bool -s true"], [NOTIFYD + " -r"]),
]


def seconds(env, commands):
    started = time.monotonic()
    for command in commands:
        # A read of a property never set fails, as the program expects.
        subprocess.run(command.split(), env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - started


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    with Desktop(window_manager=False, tray=False) as desk:
        env = desk._daemon_env(quiet_a11y=True)
        desk.set_compositing(True)
        times = {(name, part): [] for name, _, _ in SWITCHES for part in ("begin", "end")}
        for _ in range(rounds):
            for name, begin, end in SWITCHES:
                times[(name, "begin")].append(seconds(env, begin))
                times[(name, "end")].append(seconds(env, end))
        for part in ("begin", "end"):
            ours = statistics.median(times[("notifications", part)])
            floor = statistics.median(times[("compositing", part)])
            print("game mode %-5s (median of %d): notifications %.1f ms, compositing %.1f ms, ratio %.2f"
                  % (part, rounds, ours * 1e3, floor * 1e3, ours / floor))


if __name__ == "__main__":
    main()
