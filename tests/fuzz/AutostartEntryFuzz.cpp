// The autostart entry of any program folder runs exactly this program when
// the desktop reads it back: GLib's key file reader, then GIO's launcher.
#include "desktop/AutostartEntry.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/DesktopLaunch.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <algorithm>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  std::string Argument = Data.ConsumeRandomLengthString(64);
  std::string Folder = Data.ConsumeRemainingBytesAsString();
  // A path never holds NUL, and a program folder is absolute and ends in "/".
  Argument.erase(std::remove(Argument.begin(), Argument.end(), '\0'), Argument.end());
  Folder.erase(std::remove(Folder.begin(), Folder.end(), '\0'), Folder.end());
  if (Folder.empty() || Folder.front() != '/')
    Folder.insert(0, "/");
  if (Folder.back() != '/')
    Folder += '/';

  const std::string Text = AutostartEntryText(Folder);
  auto Report = [&] { return "folder " + Visible(Folder) + "\nentry " + Visible(Text); };
  Require(!Text.empty() && Text.back() == '\n' && std::count(Text.begin(), Text.end(), '\n') == 6,
          "the entry has exactly six lines", Report);

  // Nothing in the folder can add or change another key, as GLib reads the
  // file.
  const auto Keys = DesktopEntryKeys(Text);
  Require(Keys.has_value(), "GLib reads one Desktop Entry group", Report);
  std::map<std::string, std::string> Values = *Keys;
  Require(Values.size() == 5 && Values.count("Exec") == 1, "five keys, Exec among them", Report);
  Values.erase("Exec");
  Require(Values == std::map<std::string, std::string>{{"Type", "Application"},
                                                       {"Hidden", "false"},
                                                       {"X-GNOME-Autostart-enabled", "true"},
                                                       {"Name", "Tarvelin"}},
          "the other keys keep their values", Report);

  // GIO reads only UTF-8 strings: for a folder of other bytes it cannot
  // start the entry at all, whatever the entry says.
  if (!g_utf8_validate(Folder.data(), static_cast<gssize>(Folder.size()), nullptr))
    return 0;
  const auto Arguments = EntryArgv(Text);
  Require(Arguments.has_value(), "GIO's launcher can read and split the Exec line", Report);
  Require(*Arguments == std::vector<std::string>{Folder + "tarvelin"},
          "GIO's launcher runs this program and nothing else",
          [&] { return Report() + "\narguments " + Visible(*Arguments); });

  // The Exec quoting on its own, for any argument, as the launcher splits it.
  if (!Argument.empty()) {
    const auto Split = LauncherArgv(QuoteExecArgument(Argument));
    Require(
        Split && *Split == std::vector<std::string>{Argument}, "a quoted argument reads back as one",
        [&] { return "argument " + Visible(Argument) + "\nquoted " + Visible(QuoteExecArgument(Argument)); });
  }
  return 0;
}
