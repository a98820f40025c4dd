// The autostart entry of any program folder runs exactly this program when a
// desktop reads it back by the format's rules.
#include "desktop/AutostartEntry.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/DesktopEntryParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  std::string Argument = Data.ConsumeRandomLengthString(64);
  std::string Folder = Data.ConsumeRemainingBytesAsString();
  // A path never holds NUL, and a program folder ends in "/".
  Argument.erase(std::remove(Argument.begin(), Argument.end(), '\0'), Argument.end());
  Folder.erase(std::remove(Folder.begin(), Folder.end(), '\0'), Folder.end());
  if (Folder.empty() || Folder.back() != '/')
    Folder += '/';

  const std::string Text = AutostartEntryText(Folder);
  auto Report = [&] { return "folder " + Visible(Folder) + "\nentry " + Visible(Text); };
  Require(!Text.empty() && Text.back() == '\n' && std::count(Text.begin(), Text.end(), '\n') == 6,
          "the entry has exactly six lines", Report);

  // Nothing in the folder can add or change another key.
  const auto Groups = ParseDesktopGroups(Text);
  Require(Groups && Groups->size() == 1 && Groups->front().Name == "Desktop Entry", "one Desktop Entry group",
          Report);
  std::map<std::string, std::string> Values(Groups->front().Entries.begin(), Groups->front().Entries.end());
  Require(Values.size() == 5 && Values.count("Exec") == 1, "five keys, Exec among them", Report);
  Values.erase("Exec");
  Require(Values == std::map<std::string, std::string>{{"Type", "Application"},
                                                       {"Hidden", "false"},
                                                       {"X-GNOME-Autostart-enabled", "true"},
                                                       {"Name", "Tarvelin"}},
          "the other keys keep their values", Report);

  const auto Arguments = ParseDesktopExec(Text);
  Require(Arguments.has_value(), "the Exec value follows the format's rules", Report);
  Require(*Arguments == std::vector<std::string>{Folder + "tarvelin"},
          "Exec runs this program and nothing else",
          [&] { return Report() + "\narguments " + Visible(*Arguments); });

  // The two layers on their own, for any argument and value.
  if (!Argument.empty()) {
    const auto Split = SplitExecArguments(QuoteExecArgument(Argument));
    Require(
        Split && *Split == std::vector<std::string>{Argument}, "a quoted argument reads back as one",
        [&] { return "argument " + Visible(Argument) + "\nquoted " + Visible(QuoteExecArgument(Argument)); });
  }
  const auto Unescaped = UnescapeDesktopString(EscapeDesktopValue(Argument));
  Require(Unescaped && *Unescaped == Argument, "an escaped value reads back the same", [&] {
    return "value " + Visible(Argument) + "\nescaped " + Visible(EscapeDesktopValue(Argument));
  });
  return 0;
}
