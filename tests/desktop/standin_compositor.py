"""A stand-in for another compositing manager (picom, compton) or another
window manager, as far as the X server can tell: a window of the given
WM_CLASS that owns the screen's compositing selection _NET_WM_CM_S0 and,
with --window-manager NAME, is also the EWMH check window named NAME. It
manages and composites nothing. It writes "ready" on standard output once it
owns what it claims, and lives until it is ended. SIGUSR1 makes it release
the compositing selection and SIGUSR2 take it again, as xfwm4 does when its
setting changes: a stand-in xfconf-query can signal it.

    /usr/bin/python3 standin_compositor.py picom
    /usr/bin/python3 standin_compositor.py --window-manager Openbox --no-compositing openbox
"""

import argparse
import select
import signal
import sys

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib.protocol import request


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wm_class")
    parser.add_argument("--window-manager", metavar="NAME")
    parser.add_argument("--no-compositing", action="store_true")
    args = parser.parse_args()

    d = xdisplay.Display()
    root = d.screen().root
    utf8 = d.intern_atom("UTF8_STRING")
    window = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, override_redirect=True)
    window.set_wm_class(args.wm_class, args.wm_class.capitalize())
    window.change_property(d.intern_atom("_NET_WM_NAME"), utf8, 8,
                           (args.window_manager or args.wm_class).encode())
    if args.window_manager:
        check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
        window.change_property(check, Xatom.WINDOW, 32, [window.id])
        root.change_property(check, Xatom.WINDOW, 32, [window.id])
    selection = d.intern_atom("_NET_WM_CM_S%d" % d.get_default_screen())

    def take(owner):
        request.SetSelectionOwner(display=d.display, window=window.id if owner else X.NONE,
                                  selection=selection, time=X.CurrentTime)
        d.sync()
        if (d.get_selection_owner(selection) == window) != owner:
            sys.exit("the compositing selection has another owner")

    if not args.no_compositing:
        take(True)
    d.sync()
    print("ready", flush=True)
    wanted = []
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGUSR1, lambda *_: wanted.append(False))
    signal.signal(signal.SIGUSR2, lambda *_: wanted.append(True))
    while True:
        # X is read only here: a signal's wish waits for this loop.
        select.select([d], [], [], 0.05)
        while d.pending_events():
            d.next_event()
        while wanted:
            take(wanted.pop(0))


if __name__ == "__main__":
    main()
