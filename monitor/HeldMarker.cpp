/*
 * Works out where the marker of one display and session bus lives and what it says, without
 * touching the disk. HeldMarkerFor uses nothing but its arguments; SessionHeldMarker feeds it the
 * environment.
 */
#include "monitor/HeldMarker.h"

#include <glib.h>

const char* const HeldMarkerName = "compositing-off";

THeldMarker HeldMarkerFor(const char* StateHome, const std::string& Home, const char* Display,
                          const char* BusAddress, const std::string& ProgramDir)
{
  // An empty string is not absolute, so it falls back to Home just as null does.
  const std::string StateDir = StateHome != nullptr && g_path_is_absolute(StateHome)
                                   ? std::string(StateHome)
                                   : Home + "/.local/state";
  // The lines that name the session are both its key and what a person reads.
  const std::string Session = std::string("DISPLAY=") + (Display != nullptr ? Display : "") + "\n"
                              + "DBUS_SESSION_BUS_ADDRESS=" + (BusAddress != nullptr ? BusAddress : "")
                              + "\n";
  // The bus address can hold slashes; the hex digest cannot, so the key fits in one file name.
  gchar* Sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, Session.c_str(), -1);
  const std::string Key(Sum, 16);
  g_free(Sum);
  gchar* Path = g_build_filename(StateDir.c_str(), "tarvelin",
                                 (std::string(HeldMarkerName) + "-" + Key).c_str(), nullptr);
  // ProgramDir is joined without a separator: "/opt/t" would give "/opt/tcompositing-off", hence
  // its closing slash.
  THeldMarker Marker{Path,
                     "Tarvelin switched compositing off for a game; a start in this session "
                     "switches it back on.\n"
                         + Session,
                     ProgramDir.empty() ? "" : ProgramDir + HeldMarkerName};
  g_free(Path);
  return Marker;
}

THeldMarker SessionHeldMarker(const std::string& ProgramDir)
{
  // GLib takes $XDG_STATE_HOME as it is; a relative one falls back here.
  return HeldMarkerFor(g_get_user_state_dir(), g_get_home_dir(), g_getenv("DISPLAY"),
                       g_getenv("DBUS_SESSION_BUS_ADDRESS"), ProgramDir);
}
