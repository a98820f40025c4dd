#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

// The program's own 128 x 128 picture, compiled in: window, dialogs and tray.
GdkPixbuf* ApplicationIcon();

// The same picture with a badge that says "game mode" at a glance: a bright
// disc in its lower right quarter, large enough to read when the tray shrinks
// the picture to 16 pixels.
GdkPixbuf* GameModeIcon();

// Plain with the game-mode badge drawn over it, as a new picture.
GdkPixbuf* WithGameModeBadge(const GdkPixbuf* Plain);
