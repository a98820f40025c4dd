/*
 * Works out where a session's marker lives and what it says, and reads such text back; the marker
 * file itself is left to the callers. The display and bus address go two ways in HeldMarkerFor:
 * hashed into the file name, and as escaped records into the text, where MarkerRecord finds them
 * again. What is held goes through HeldRecordLines and ReadHeldRecord, whose lines can follow in
 * the same text because each reader skips what it does not look for.
 */
#include "monitor/HeldMarker.h"

#include "desktop/HomeDir.h"

#include <glib.h>

const char* const HeldMarkerName = "compositing-off";
const char* const MarkerDisplayKey = "DISPLAY";
const char* const MarkerBusKey = "DBUS_SESSION_BUS_ADDRESS";

std::string MarkerRecordLine(const std::string& Key, const std::string& Value)
{
  std::string Line = Key + "=";
  for (const char Byte : Value) {
    // Escaping keeps a value on one line, so that none can start a record of its own. The
    // backslash is doubled so that a literal \n in a value, written \\n, does not read back as a
    // line break.
    if (Byte == '\n')
      Line += "\\n";
    else if (Byte == '\\')
      Line += "\\\\";
    else
      Line += Byte;
  }
  return Line + "\n";
}

std::optional<std::string> MarkerRecord(const std::string& Text, const std::string& Key)
{
  // The "=" is part of the match: a lookup of "DISPLAY" does not stop at a line such as
  // "DISPLAYS=1".
  const std::string Start = Key + "=";
  size_t Line = 0;
  while (Line < Text.size()) {
    size_t End = Text.find('\n', Line);
    if (End == std::string::npos)
      End = Text.size();
    if (Text.compare(Line, Start.size(), Start) == 0) {
      std::string Value;
      for (size_t At = Line + Start.size(); At < End; ++At) {
        // Both characters of an escape are consumed, so \\n gives a backslash and an n, not a line
        // break. Any other backslash, also one that ends the line, is kept as it stands.
        if (Text[At] == '\\' && At + 1 < End && (Text[At + 1] == 'n' || Text[At + 1] == '\\')) {
          Value += Text[++At] == 'n' ? '\n' : '\\';
        } else {
          Value += Text[At];
        }
      }
      return Value;
    }
    Line = End + 1;
  }
  return std::nullopt;
}

bool IsSessionMarkerName(const std::string& Name)
{
  const std::string Prefix = std::string(HeldMarkerName) + "-";
  // 32 characters in all, 16 of them the prefix, so the loop below checks exactly 16 digits.
  if (Name.size() != Prefix.size() + 16 || Name.compare(0, Prefix.size(), Prefix) != 0)
    return false;
  for (size_t At = Prefix.size(); At < Name.size(); ++At)
    if (!g_ascii_isxdigit(Name[At]) || g_ascii_isupper(Name[At]))
      return false;
  return true;
}

THeldMarker HeldMarkerFor(const char* StateHome, const std::string& Home, const char* Display,
                          const char* BusAddress, const std::string& ProgramDir)
{
  gchar* Default = g_build_filename(Home.c_str(), ".local", "state", nullptr);
  const std::string StateDir = StateHome != nullptr && g_path_is_absolute(StateHome) ? StateHome : Default;
  g_free(Default);
  // The marker's name stays what earlier versions made of the session, so
  // that a marker they left is found.
  const std::string DisplayName = Display != nullptr ? Display : "";
  const std::string Bus = BusAddress != nullptr ? BusAddress : "";
  // The raw values are hashed, while the text has them escaped: using MarkerRecordLine here would
  // rename the marker of a session whose values hold a backslash or newline.
  const std::string Session = "DISPLAY=" + DisplayName + "\n" + "DBUS_SESSION_BUS_ADDRESS=" + Bus + "\n";
  gchar* Sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, Session.c_str(), -1);
  const std::string Key(Sum, 16);
  g_free(Sum);
  gchar* Path = g_build_filename(StateDir.c_str(), "tarvelin",
                                 (std::string(HeldMarkerName) + "-" + Key).c_str(), nullptr);
  THeldMarker Marker{Path,
                     "# Tarvelin switched compositing off for a game; a start in this session, or in the "
                     "user's next one once this one has ended, switches it back on.\n"
                         + MarkerRecordLine(MarkerDisplayKey, DisplayName) + MarkerRecordLine(MarkerBusKey, Bus),
                     ProgramDir.empty() ? "" : ProgramDir + HeldMarkerName, FolderAnchor(StateDir, Home)};
  g_free(Path);
  return Marker;
}

THeldMarker SessionHeldMarker(const std::string& ProgramDir)
{
  return HeldMarkerFor(g_getenv("XDG_STATE_HOME"), DiscoverHomeDir(), g_getenv("DISPLAY"),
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

// A later line overrides an earlier one, whereas MarkerRecord takes the first. Empty text leaves
// the defaults: compositing held, notifications not.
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
