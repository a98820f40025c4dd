#include "monitor/HeldMarker.h"

#include <glib.h>

const char* const HeldMarkerName = "compositing-off";

THeldMarker HeldMarkerFor(const char* StateHome, const std::string& Home, const char* Display,
                          const char* BusAddress, const std::string& ProgramDir)
{
  const std::string StateDir = StateHome != nullptr && g_path_is_absolute(StateHome)
                                   ? std::string(StateHome)
                                   : Home + "/.local/state";
  // The lines that name the session are both its key and what a person reads.
  const std::string Session = std::string("DISPLAY=") + (Display != nullptr ? Display : "") + "\n"
                              + "DBUS_SESSION_BUS_ADDRESS=" + (BusAddress != nullptr ? BusAddress : "")
                              + "\n";
  gchar* Sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, Session.c_str(), -1);
  const std::string Key(Sum, 16);
  g_free(Sum);
  gchar* Path = g_build_filename(StateDir.c_str(), "tarvelin",
                                 (std::string(HeldMarkerName) + "-" + Key).c_str(), nullptr);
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

namespace {
const char* const CompositingNotHeld = "compositing-held=no";
const char* const DoNotDisturbWasOff = "do-not-disturb-was=false";
const char* const DoNotDisturbWasUnset = "do-not-disturb-was=unset";
} // namespace

std::string HeldRecordLines(const THeldRecord& Record)
{
  std::string Lines;
  if (!Record.Compositing)
    Lines += std::string(CompositingNotHeld) + "\n";
  if (Record.Notifications)
    Lines += std::string(*Record.Notifications == TDoNotDisturbWas::Off ? DoNotDisturbWasOff : DoNotDisturbWasUnset)
             + "\n";
  return Lines;
}

THeldRecord ReadHeldRecord(const std::string& Text)
{
  THeldRecord Record;
  gchar** Lines = g_strsplit(Text.c_str(), "\n", -1);
  for (gchar** Line = Lines; *Line != nullptr; ++Line) {
    // A line written on another system may end in a carriage return.
    g_strchomp(*Line);
    if (g_strcmp0(*Line, CompositingNotHeld) == 0)
      Record.Compositing = false;
    else if (g_strcmp0(*Line, DoNotDisturbWasOff) == 0)
      Record.Notifications = TDoNotDisturbWas::Off;
    else if (g_strcmp0(*Line, DoNotDisturbWasUnset) == 0)
      Record.Notifications = TDoNotDisturbWas::Unset;
  }
  g_strfreev(Lines);
  return Record;
}
