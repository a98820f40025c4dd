#pragma once
#include <string>

// Why the program must not run in this session, as one sentence, or "" to
// go on. It switches xfwm4's compositing on an X11 desktop; in a Wayland
// session the compositor is the display server itself, and the program
// would run unseen (no notification area) logging switches that change
// nothing. SessionType and WaylandDisplay are XDG_SESSION_TYPE and
// WAYLAND_DISPLAY, null when unset.
std::string WaylandRefusal(const char* SessionType, const char* WaylandDisplay);
