"""Reads an installed menu entry as a desktop does and launches it.

Run with the desktop's environment and XDG_DATA_HOME at the install's share
folder: finds tarvelin.desktop through GIO's desktop-entry lookup, resolves
its icon through GTK 3's icon theme at each size menus and panels ask for,
then starts the entry through GIO.  Writes what it found, as JSON, to the
file named by its argument; the launched program inherits this process's
stdout and stderr, so the caller must not read them through a pipe."""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, Gtk  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128)


def main(result_path):
    found = {}
    try:
        info = Gio.DesktopAppInfo.new("tarvelin.desktop")
    except TypeError:  # not found, or refused by GIO
        info = None
    if info is not None:
        found["entry"] = {
            "file": info.get_filename(),
            "name": info.get_name(),
            "commandline": info.get_commandline(),
            "categories": info.get_categories(),
            "should_show": info.should_show(),
            "listed": any(a.get_id() == "tarvelin.desktop" for a in Gio.AppInfo.get_all()),
            "icon": info.get_icon().to_string() if info.get_icon() else None,
        }
        Gtk.init([])
        theme = Gtk.IconTheme.get_default()
        icons = {}
        for size in SIZES:
            icon = theme.lookup_by_gicon(info.get_icon(), size, 0) if info.get_icon() else None
            if icon is not None:
                pixbuf = icon.load_icon()
                icons[str(size)] = {"file": icon.get_filename(),
                                    "width": pixbuf.get_width(),
                                    "height": pixbuf.get_height()}
        found["icons"] = icons
        found["launched"] = info.launch([], Gio.AppLaunchContext())
    with open(result_path, "w") as f:
        json.dump(found, f)


if __name__ == "__main__":
    main(sys.argv[1])
