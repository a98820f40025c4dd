/*
 * Tells a Wayland session by either of two environment values and words the refusal.
 */
#include "rules/SessionType.h"

#include <glib.h>

std::string WaylandRefusal(const char* SessionType, const char* WaylandDisplay)
{
  // One sign is enough: "x11" with "wayland-0" is refused. g_strcmp0 accepts null, and an empty
  // WAYLAND_DISPLAY counts as unset.
  const bool Wayland = g_strcmp0(SessionType, "wayland") == 0 || (WaylandDisplay && *WaylandDisplay);
  if (!Wayland)
    return "";
  return "Tarvelin works in an X11 Xfce session, where it switches xfwm4's compositing; this is a Wayland "
         "session, where it can switch nothing";
}
