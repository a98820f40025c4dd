"""X queries, and the pointer and keyboard, for the Desktop: windows by
title and owner, their properties and geometry, selections, screen pixels;
clicks and keys through xdotool.  Needs the Desktop's display, _xd, run()
and _daemon_env()."""

import re
import subprocess
from collections import namedtuple

from Xlib import X
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib import protocol as xprotocol

from .processes import TIMEOUT, DesktopError, wait_for

Geometry = namedtuple("Geometry", "x y width height")


def _ere_escape(text):
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


class XWindows:
    """The Desktop's X side."""

    def _x(self):
        if self._xd is None:
            self._xd = xdisplay.Display(self.display)
        return self._xd

    def _atom(self, name):
        return self._x().intern_atom(name)

    def _win(self, wid):
        return self._x().create_resource_object("window", wid)

    def _prop(self, wid, name, type_=X.AnyPropertyType):
        """A property's value (list of ints or bytes), None if unset/gone."""
        try:
            p = self._win(wid).get_full_property(self._atom(name), type_)
        except xerror.XError:
            return None
        return None if p is None else p.value

    def selection_owner(self, name):
        """Window id owning selection name, 0 when nobody owns it."""
        owner = self._x().get_selection_owner(self._atom(name))
        return getattr(owner, "id", owner) or 0

    def _children(self, wid):
        try:
            return [c.id for c in self._win(wid).query_tree().children]
        except xerror.XError:
            return []

    def _parent(self, wid):
        try:
            return self._win(wid).query_tree().parent.id
        except (xerror.XError, AttributeError):
            return None

    def _all_windows(self):
        root = self._x().screen().root.id
        out, todo = [], [root]
        while todo:
            w = todo.pop()
            kids = self._children(w)
            out.extend(kids)
            todo.extend(kids)
        return out

    def root_window(self):
        return self._x().screen().root.id

    def window_title(self, wid):
        """_NET_WM_NAME (or WM_NAME) of a window, None when it has none."""
        v = self._prop(wid, "_NET_WM_NAME")
        if v is None:
            v = self._prop(wid, "WM_NAME")
        if v is None:
            return None
        return v.decode(errors="replace") if isinstance(v, bytes) else str(v)

    def window_pid(self, wid):
        v = self._prop(wid, "_NET_WM_PID")
        return int(v[0]) if v is not None and len(v) else None

    def window_class(self, wid):
        """(instance, class) from WM_CLASS, or None."""
        try:
            return self._win(wid).get_wm_class()
        except xerror.XError:
            return None

    def find_windows(self, title=None, pid=None, viewable=None, title_re=None):
        """Window ids whose title equals title (or matches title_re), owned
        by pid (int or Program), mapped or not as asked."""
        pid = getattr(pid, "pid", pid)
        rx = re.compile(title_re) if title_re else None
        found = []
        for w in self._all_windows():
            t = self.window_title(w)
            if title is not None and t != title:
                continue
            if rx is not None and (t is None or not rx.search(t)):
                continue
            if title is None and rx is None and t is None:
                continue
            if pid is not None and self.window_pid(w) != pid:
                continue
            if viewable is not None and self.window_viewable(w) != viewable:
                continue
            found.append(w)
        return found

    def find_windows_xdotool(self, title):
        """Window ids xdotool finds for an exact title (cross-check)."""
        out = self.run(["xdotool", "search", "--name", "^%s$" % _ere_escape(title)],
                       check=False)
        return [int(x) for x in out.split()]

    def wait_window(self, title=None, timeout=TIMEOUT, pid=None, viewable=True,
                    title_re=None):
        """Wait until exactly-titled window exists (viewable by default)."""
        def look():
            ws = self.find_windows(title, pid=pid, viewable=viewable, title_re=title_re)
            return ws[0] if ws else None
        return wait_for(look, timeout, message=lambda: "window %r (viewable=%r); windows: %s"
                        % (title or title_re, viewable, self._titles()))

    def _titles(self):
        return sorted({t for t in map(self.window_title, self._all_windows()) if t})

    def window_info(self, wid):
        """xwininfo's view: dict x, y (client's absolute corner), width,
        height, map_state; None when the window does not exist."""
        r = subprocess.run(["xwininfo", "-id", str(wid)], env=self._daemon_env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            return None
        text = r.stdout.decode(errors="replace")

        def field(label):
            m = re.search(r"^\s*%s:\s*(\S+)" % re.escape(label), text, re.M)
            if not m:
                raise DesktopError("xwininfo gave no %r:\n%s" % (label, text))
            return m.group(1)
        return {"x": int(field("Absolute upper-left X")),
                "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "map_state": field("Map State")}

    def window_geometry(self, wid):
        """Geometry(x, y, width, height) of the client area on the screen."""
        info = self.window_info(wid)
        if info is None:
            raise DesktopError("window 0x%x does not exist" % wid)
        return Geometry(info["x"], info["y"], info["width"], info["height"])

    def window_viewable(self, wid):
        """Mapped with all its ancestors (what a user can see)."""
        try:
            attrs = self._win(wid).get_attributes()
        except xerror.XError:
            return False
        return attrs.map_state == X.IsViewable

    def frame_extents(self, wid):
        """(left, right, top, bottom) decorations xfwm4 put around wid."""
        v = self._prop(wid, "_NET_FRAME_EXTENTS")
        return tuple(int(x) for x in v) if v is not None else None

    def window_transient_for(self, wid):
        """The window wid is transient for (WM_TRANSIENT_FOR), or None."""
        v = self._prop(wid, "WM_TRANSIENT_FOR")
        return (int(v[0]) or None) if v else None

    def window_types(self, wid):
        """_NET_WM_WINDOW_TYPE names, e.g. {'_NET_WM_WINDOW_TYPE_TOOLTIP'}."""
        v = self._prop(wid, "_NET_WM_WINDOW_TYPE")
        return {self._x().get_atom_name(a) for a in (v or [])}

    def window_icon_sizes(self, wid):
        """[(width, height)] of the pictures in wid's _NET_WM_ICON."""
        v = self._prop(wid, "_NET_WM_ICON")
        sizes, i = [], 0
        while v is not None and i + 2 <= len(v):
            sizes.append((int(v[i]), int(v[i + 1])))
            i += 2 + int(v[i]) * int(v[i + 1])
        return sizes

    def pixels(self, x, y, width, height):
        """The screen's (r, g, b) pixels in a rectangle, row by row."""
        image = self._x().screen().root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        data = image.data
        if isinstance(data, str):
            data = data.encode("latin-1")
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def window_net_state(self, wid):
        """Set of _NET_WM_STATE atom names, e.g. {'_NET_WM_STATE_HIDDEN'}."""
        v = self._prop(wid, "_NET_WM_STATE")
        return {self._x().get_atom_name(a) for a in (v or [])}

    def window_wm_state(self, wid):
        """ICCCM WM_STATE: 'normal', 'iconic', 'withdrawn' or None."""
        v = self._prop(wid, "WM_STATE")
        if not v:
            return None
        return {0: "withdrawn", 1: "normal", 3: "iconic"}.get(int(v[0]), str(v[0]))

    def active_window(self):
        """The focused client window (_NET_ACTIVE_WINDOW), or None."""
        v = self._prop(self.root_window(), "_NET_ACTIVE_WINDOW")
        # xfwm4 stores two values here; the first is the window.
        return (int(v[0]) or None) if v else None

    def input_focus(self):
        """The window that has the keyboard (X's input focus), or None."""
        focus = self._x().get_input_focus().focus
        return getattr(focus, "id", None) or None

    def urgent(self, wid):
        """Whether wid's WM_HINTS carry the urgency hint."""
        hints = self._prop(wid, "WM_HINTS")
        return bool(hints) and bool(int(hints[0]) & 256)

    def make_fullscreen(self, wid):
        """Ask the window manager for full screen (_NET_WM_STATE add)."""
        root = self._x().screen().root
        ev = xprotocol.event.ClientMessage(
            window=self._win(wid), client_type=self._atom("_NET_WM_STATE"),
            data=(32, [1, self._atom("_NET_WM_STATE_FULLSCREEN"), 0, 2, 0]))
        root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._x().sync()

    def minimize_window(self, wid):
        """Iconify wid the way a user's minimize does (WM_CHANGE_STATE)."""
        self.run(["xdotool", "windowminimize", str(wid)])

    def activate_window(self, wid):
        self.run(["xdotool", "windowactivate", str(wid)])

    def move_window(self, wid, x, y):
        """Move wid; xfwm4 puts the frame's corner at (x, y)."""
        self.run(["xdotool", "windowmove", str(wid), str(x), str(y)])

    def close_window(self, wid):
        """Ask the window manager to close wid, like its close button."""
        root = self._x().screen().root
        ev = xprotocol.event.ClientMessage(
            window=self._win(wid), client_type=self._atom("_NET_CLOSE_WINDOW"),
            data=(32, [X.CurrentTime, 2, 0, 0, 0]))  # 2: source is a user
        root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._x().sync()

    # -- pointer, keyboard, screen ----------------------------------------

    def move_pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def click(self, x, y, button=1):
        """Move the pointer to (x, y) and click button there."""
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def key(self, *keys):
        """Type key combos (xdotool names, e.g. 'Escape', 'alt+F4') into
        the focused window."""
        self.run(["xdotool", "key"] + list(keys))

    def screenshot(self, path):
        """Write a PNG (by extension) of the whole screen to path."""
        self.run(["import", "-window", "root", path], timeout=30)
        return path
