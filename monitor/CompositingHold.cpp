#include "monitor/CompositingHold.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

// --create: a setting never made is made, as xfwm4 reads it; one already
// there is just set.
const char* const CompositingOffCommand =
    "xfconf-query -c xfwm4 -p /general/use_compositing -n -t bool -s false";
const char* const CompositingOnCommand =
    "xfconf-query -c xfwm4 -p /general/use_compositing -n -t bool -s true";
const char* const CompositingReadCommand = "xfconf-query -c xfwm4 -p /general/use_compositing";
const char* const CompositingListCommand = "xfconf-query -c xfwm4 -l";

namespace {
const char* const Property = "/general/use_compositing";
const char* const MarkerText =
    "Tarvelin switched compositing off for a game; it switches it back on when it starts again.\n";

// A marker is a plain file, never followed or opened: a pipe, a folder or a
// link in its place must not hang a start.
bool IsMarker(const std::string& Path)
{
  GStatBuf Stat;
  return !Path.empty() && g_lstat(Path.c_str(), &Stat) == 0 && S_ISREG(Stat.st_mode);
}

// What a marker says; none when there is none. One that cannot be read is
// still a marker, as older versions wrote it. Opened only as a plain file,
// and never waited on: what is put in its place meanwhile is no marker.
std::optional<std::string> ReadMarker(const std::string& Path)
{
  if (!IsMarker(Path))
    return std::nullopt;
  const int Fd = g_open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (Fd < 0)
    return IsMarker(Path) ? std::optional<std::string>("") : std::nullopt;
  std::string Text;
  GStatBuf Stat;
  if (fstat(Fd, &Stat) != 0 || !S_ISREG(Stat.st_mode)) {
    close(Fd);
    return std::nullopt;
  }
  // A marker is a few lines; more is no record of ours.
  char Buffer[4096];
  for (ssize_t Read; Text.size() < 65536 && (Read = read(Fd, Buffer, sizeof Buffer)) > 0;)
    Text.append(Buffer, static_cast<size_t>(Read));
  close(Fd);
  return Text;
}
} // namespace

bool CompositingIsOn(TCommandRunner& Runner)
{
  std::vector<std::string> Value;
  try {
    Value = Runner.Run(CompositingReadCommand, true);
  } catch (const std::runtime_error&) {
    // xfconf-query fails alike for a property never set and for a settings
    // daemon that cannot be reached, in the user's language; the channel's
    // list tells them apart.
    for (const std::string& Listed : Runner.Run(CompositingListCommand, true))
      if (Listed == Property)
        throw;
    return true;
  }
  if (Value.size() == 1 && (Value[0] == "true" || Value[0] == "false"))
    return Value[0] == "true";
  throw std::runtime_error(std::string("Unexpected value of ") + Property + ": \""
                           + (Value.empty() ? "" : Value[0]) + "\"");
}

void TCompositingHold::Take(TCommandRunner& Runner)
{
  if (!CompositingIsOn(Runner))
    return;
  // Written first: a crash right after the switch must still find it. One
  // that cannot be written only loses that safety net.
  WriteMarker();
  try {
    Runner.Run(CompositingOffCommand, false);
  } catch (const TCommandStopped&) {
    // Stopped after it may have written the setting: it may be off.
    HeldOff = true;
    throw;
  } catch (const std::runtime_error&) {
    if (!HeldOff)
      RemoveMarker();
    throw;
  }
  HeldOff = true;
}

void TCompositingHold::GiveBack(TCommandRunner& Runner, const std::function<void()>& Confirm)
{
  if (!HeldOff)
    return;
  Runner.Run(CompositingOnCommand, false);
  if (Confirm)
    Confirm();
  HeldOff = false;
  RemoveMarker();
}

bool TCompositingHold::Resume()
{
  const std::optional<std::string> Found = ReadMarker(Marker.Path);
  const THeldRecord Record = Found ? ReadHeldRecord(*Found) : THeldRecord{false, std::nullopt};
  HeldOff = Record.Compositing;
  NotificationsMarked = Record.Notifications;
  if (IsMarker(Marker.Legacy)) {
    HeldOff = true;
    // The old one goes once the new one is there, else when it is given back.
    if (WriteMarker())
      g_unlink(Marker.Legacy.c_str());
    else
      LegacyKept = true;
  }
  if (Probe)
    TakeOverEnded();
  return HeldOff;
}

bool TCompositingHold::MarkNotifications(std::optional<TDoNotDisturbWas> Was)
{
  NotificationsMarked = Was;
  if (HeldOff || Was)
    return WriteMarker(HeldOff);
  if (!Marker.Path.empty())
    g_unlink(Marker.Path.c_str());
  return true;
}

void TCompositingHold::TakeOverEnded()
{
  // A session whose bus died (a broken logout) took its settings daemon
  // with it: nobody could give compositing back then, and no start in that
  // session will come.
  gchar* Folder = g_path_get_dirname(Marker.Path.c_str());
  gchar* Own = g_path_get_basename(Marker.Path.c_str());
  std::vector<std::string> Others;
  if (GDir* Dir = Marker.Path.empty() ? nullptr : g_dir_open(Folder, 0, nullptr)) {
    while (const gchar* Name = g_dir_read_name(Dir))
      if (IsSessionMarkerName(Name) && g_strcmp0(Name, Own) != 0) {
        gchar* Path = g_build_filename(Folder, Name, nullptr);
        Others.emplace_back(Path);
        g_free(Path);
      }
    g_dir_close(Dir);
  }
  g_free(Own);
  g_free(Folder);
  for (const std::string& Other : Others) {
    const std::optional<std::string> Text = ReadMarker(Other);
    const std::optional<std::string> Bus = Text ? MarkerRecord(*Text, MarkerBusKey) : std::nullopt;
    if (!Bus || Probe(*Bus) != TBusState::Ended)
      continue;
    // What it held is this session's to give back now.
    const THeldRecord Record = ReadHeldRecord(*Text);
    const bool WasHeld = HeldOff;
    const std::optional<TDoNotDisturbWas> WasMarked = NotificationsMarked;
    HeldOff = HeldOff || Record.Compositing;
    if (!NotificationsMarked)
      NotificationsMarked = Record.Notifications;
    // This session's marker first, so that a crash from here on still
    // leaves one; without one the other stays for a start that can.
    const bool Marked = IsMarker(Marker.Path);
    const bool Claimed = WriteMarker(HeldOff) && g_unlink(Other.c_str()) == 0;
    // Removing it is the claim: of two starts, only one can.
    if (Claimed) {
      Taken.push_back(*Text);
      continue;
    }
    HeldOff = WasHeld;
    NotificationsMarked = WasMarked;
    if (Marked)
      WriteMarker(HeldOff);
    else if (IsMarker(Marker.Path))
      g_unlink(Marker.Path.c_str());
  }
}

bool TCompositingHold::WriteMarker(bool CompositingHeld)
{
  if (Marker.Path.empty())
    return false;
  gchar* Folder = g_path_get_dirname(Marker.Path.c_str());
  const std::string Text = (Marker.Text.empty() ? MarkerText : Marker.Text)
                           + HeldRecordLines({CompositingHeld, NotificationsMarked});
  const bool Written =
      (MakeUserFolder(Folder, Marker.Anchor).empty()
       && g_file_set_contents_full(Marker.Path.c_str(), Text.c_str(), -1,
                                   GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT
                                                         | G_FILE_SET_CONTENTS_ONLY_EXISTING),
                                   0600, nullptr));
  if (!Written && !Warned && Log) {
    Warned = true;
    Log(CompositingHeld ? std::string("Не удалось сохранить отметку о выключенном композитинге в ") + Folder
                              + ": если программа завершится аварийно, композитинг останется выключенным."
                        : std::string("Не удалось сохранить отметку об отключённых уведомлениях в ") + Folder
                              + ": если программа завершится аварийно, режим \"Не беспокоить\" останется "
                                "включённым.");
  }
  g_free(Folder);
  return Written;
}

void TCompositingHold::RemoveMarker()
{
  // Notifications still held keep it, and it says compositing is not.
  if (NotificationsMarked)
    WriteMarker(false);
  else if (!Marker.Path.empty())
    g_unlink(Marker.Path.c_str());
  if (LegacyKept) {
    g_unlink(Marker.Legacy.c_str());
    LegacyKept = false;
  }
}
