"""The tray (the icons a notification area has embedded) and xfwm4's
settings through xfconf-query, for the Desktop.  Needs its X queries, click(), run() and
_daemon_env()."""

import subprocess
from dataclasses import dataclass
from typing import Optional, Tuple

from .processes import START_TIMEOUT, TIMEOUT, wait_for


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


class TrayAndSettings:
    """The Desktop's tray and xfconf side."""

    def tray_icons(self):
        """All icons embedded in the tray, as TrayIcon: the programs' own
        XEmbed plug windows that some tray has taken in, wherever its layout
        puts them."""
        root = self.root_window()
        # The tray's own plugs (the panel's plugin) belong to the process
        # that owns the tray.
        owner = self.selection_owner("_NET_SYSTEM_TRAY_S0")
        tray_pid = self.window_pid(owner) if owner else None
        icons = []
        for w in self._all_windows():
            if self._prop(w, "_XEMBED_INFO") is None or self._parent(w) in (None, root):
                continue
            if tray_pid is not None and self.window_pid(w) == tray_pid:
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

    def wait_tray_icon(self, program=None, timeout=START_TIMEOUT, wm_class=None):
        """Wait until the program's icon is embedded, shown, sized and has
        stopped moving (the panel grows and re-lays its icons after an
        embed, so a first position can be stale). Three looks are needed,
        each a few X queries: on a loaded machine they take seconds."""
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
