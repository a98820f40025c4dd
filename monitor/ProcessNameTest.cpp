#include "monitor/ProcessName.h"

#include "monitor/ExecCommand.h"
#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"
#include "text/TextLines.h"
#include "watchlist/PickerNames.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

TEST(ExtractProcessName, TakesTheWholeLastColumn)
{
  const struct {
    const char* Line;
    const char* Name;
  } Cases[] = {
      {"    771 ?        00:00:03 xfwm4", "xfwm4"},
      {"      1 ?        00:00:02 systemd", "systemd"},
      {"  23411 pts/0    00:00:00 ps", "ps"},
      {"     42 ?        00:00:00 kworker/0:1", "kworker/0:1"},
      {"     42 ?        00:00:00 kworker/u16:2-events_unbound", "kworker/u16:2-events_unbound"},
      {"   1234 ?        00:00:00 my game:x", "my game:x"},
      {"   1234 ?        00:00:00 Web Content", "Web Content"},
      {"   1234 ?        00:00:00 name:", "name:"},
      {"   1234 tty2     1-02:03:04 steam", "steam"},
      {"   1234 tty2   123-02:03:04 steam", "steam"},
      {"4194304 ?        00:00:00 sleep", "sleep"},
      {"   1234 ?        00:00:00 trailing  ", "trailing  "},
      {"   1234 ?        00:00:00 ", ""},
      {"   1234 ?", ""},
      {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ExtractProcessName(Case.Line), Case.Name) << "line: [" << Case.Line << "]";
}

TEST(ExtractProcessName, ReadsTheRealPsListing)
{
  // Every line of a real listing yields a non-empty name without the columns.
  gchar* Out = nullptr;
  ASSERT_TRUE(g_spawn_command_line_sync("ps -A", &Out, nullptr, nullptr, nullptr));
  const std::vector<std::string> Lines = SplitLines(Out);
  g_free(Out);
  ASSERT_GT(Lines.size(), 2u);
  EXPECT_EQ(ExtractProcessName(Lines[0]), "CMD");
  bool SawSelf = false;
  for (size_t I = 1; I < Lines.size(); ++I) {
    const std::string Name = ExtractProcessName(Lines[I]);
    EXPECT_FALSE(Name.empty()) << Lines[I];
    EXPECT_NE(Name.front(), ' ') << Lines[I];
    SawSelf = SawSelf || Name == "ps";
  }
  EXPECT_TRUE(SawSelf);
}

// Each row: a file name, what older ps prints for it (procps 4.0.2) and, where
// they differ, what later ones print (4.0.4 for C1 controls alone, 4.0.7 for
// every kind), as each printed it for such a process.
const struct {
  const char* FileName;
  const char* Older;
  std::vector<const char*> Later;
} ShownNames[] = {
    {"", "", {}},
    {"glxgears", "glxgears", {}},
    {"Qwzgame.bin.x86", "Qwzgame.bin.x86", {}},          // 15 bytes: whole
    {"Qwzgame.bin.x86_64", "Qwzgame.bin.x86", {}},       // cut between characters
    {"abcdefghijklmnж", "abcdefghijklmn?", {}},          // a letter cut in two
    {"игрушкаигра", "игрушка?", {}},                     // 8 letters of 2 bytes
    {"ИгрушкаИгрушка", "Игрушка?", {}},
    {"abcdefghijklm€uro", "abcdefghijklm??", {}},        // 2 of a 3-byte letter's bytes
    {"abcdefghijkl€uro", "abcdefghijkl€", {}},           // the whole of it
    {"abcdefghijklmn🎮x", "abcdefghijklmn?", {}},         // 1 of 4 bytes
    {"abcdefghijk🎮x", "abcdefghijk🎮", {}},               // 4 of 4
    {"abcdef\xff\xfeghijklmnop", "abcdef??ghijklm", {}}, // bytes that are no character
    {"abc\tdef\x7fghijklmnop", "abc?def?ghijklm", {}},    // control characters
    {"a\u2028b\u2029cdefghijklm", "a?b?cdefghi", {}},   // line and paragraph separators
    {"a\u0378bcdefghijklmn", "a?bcdefghijklm", {}},     // no character assigned
    {"a\U0010ffffbcdefghijklmn", "a?bcdefghijk", {}},   // a noncharacter
    {"k\xed\xa0\x80" "bcdefghijklm", "k???bcdefghijkl", {}}, // a surrogate is none
    {"a\u00adb\u200bcdefghijk", "a\u00adb\u200bcdefghij", {}}, // printed, though seldom seen
    {"короткая", "коротка?", {}},                        // 16 bytes: the last letter cut
    {"\xff\xfe", "\xff\xfe", {}},                        // up to 15 bytes: as it is
    // Past U+10FFFF, yet one character to the C library; newer ps: none.
    {"g\xf4\xa4\xa4\xa4" "bcdefghijklm", "g?bcdefghijk", {"g????bcdefghijk"}},
    {"0a1b2cnwc\xf4\xa4\xa4\xa4x\xed\xa0\x80yz", "0a1b2cnwc?x?", {"0a1b2cnwc????x?"}},
    // A C1 control: one "?" to older ps, one a byte to later ones.
    {"a\u0085b\u2028cdefghijklm", "a?b?cdefghij", {"a??b?cdefghij"}},
    // Private use: printed by older ps, a "?" a byte by newer.
    {"a\ue000bcdefghijklmnop", "a\ue000bcdefghijkl", {"a???bcdefghijkl"}},
    // Both kinds in one name: Debian 13's ps prints the C1 control the newer
    // way, the private-use character the older way.
    {"a\u0085b\ue000cdefghijklm", "a?b\ue000cdefghij",
     {"a??b\ue000cdefghij", "a?b???cdefghij", "a??b???cdefghij"}},
    {"a\U000f0000bcdefghijklmnop", "a\U000f0000bcdefghijk", {"a????bcdefghijk"}},
};

TEST(PsShownNames, AreTheFirst15BytesWithWhatIsNoWholeCharacterShownAsOlderAndNewerPsShowIt)
{
  for (const auto& Case : ShownNames) {
    std::vector<std::string> Expected = {Case.Older};
    Expected.insert(Expected.end(), Case.Later.begin(), Case.Later.end());
    EXPECT_EQ(PsShownNames(Case.FileName), Expected) << Case.FileName;
  }
  // No file name holds a NUL; a list line that does is shown, not cut there.
  EXPECT_EQ(PsShownNames(std::string("abc\0defghijklmnop", 17)), std::vector<std::string>{"abc?defghijklmn"});
}

TEST(PsShownNames, TheWholeFileNameFindsItsGameInWhatEitherPsPrints)
{
  for (const auto& Case : ShownNames) {
    if (!*Case.FileName)
      continue;
    std::vector<const char*> Each = {Case.Older};
    Each.insert(Each.end(), Case.Later.begin(), Case.Later.end());
    for (const char* Shown : Each) {
      TFakeCommands Commands;
      Commands.Output = {"    PID TTY          TIME CMD", "   4242 ?        00:00:07 " + std::string(Shown)};
      Commands.Setting = "true";
      TGameMode Mode;
      std::vector<std::string> Log;
      Mode.Tick({Case.FileName}, Commands, [&](const std::string& Line) { Log.push_back(Line); });
      EXPECT_TRUE(Mode.On()) << Case.FileName << " shown as " << Shown;
      EXPECT_EQ(Log, std::vector<std::string>{"Найден процесс " + std::string(Shown) + ". Активация игрового режима."});
    }
  }
}

// How many of Names are a name ps may print for FileName.
long CountShown(const std::vector<std::string>& Names, const std::string& FileName)
{
  const std::vector<std::string> Shown = PsShownNames(FileName);
  return std::count_if(Names.begin(), Names.end(), [&](const std::string& Name) {
    return std::find(Shown.begin(), Shown.end(), Name) != Shown.end();
  });
}

// A running copy of sleep under a file name of our choice, ended with the
// test.
class TNamedProcess {
public:
  TNamedProcess(const std::string& Folder, const std::string& FileName) : Path(Folder + "/" + FileName)
  {
    gchar* Sleep = nullptr;
    gsize Length = 0;
    if (g_file_get_contents("/bin/sleep", &Sleep, &Length, nullptr)
        && g_file_set_contents(Path.c_str(), Sleep, static_cast<gssize>(Length), nullptr)
        && g_chmod(Path.c_str(), 0755) == 0) {
      char* const Argv[] = {const_cast<char*>(Path.c_str()), const_cast<char*>("600"), nullptr};
      if (posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, Argv, environ) != 0)
        Pid = -1;
    }
    g_free(Sleep);
  }
  ~TNamedProcess()
  {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    g_unlink(Path.c_str());
  }
  std::string Path;
  pid_t Pid = -1;
};

TEST(PsShownNames, HoldWhatTheRealPsPrintsAndTheTickFindsTheGameByItsWholeFileName)
{
  // Names of our own, from a run-unique start, as ps cuts them: Cyrillic,
  // a three-byte letter and an emoji cut inside, and one cut between letters.
  gchar* Folder = g_dir_make_tmp("tarvelin-names-XXXXXX", nullptr);
  ASSERT_NE(Folder, nullptr);
  gchar* Token = g_strdup_printf("%06x", g_random_int() & 0xffffff);
  const std::vector<std::string> FileNames = {
      std::string(Token) + "игрушкаигра",      // 6 + 4 letters + half of one
      std::string(Token) + "abcdefghжx",       // 14 bytes + half a letter
      std::string(Token) + "abcdefg€uro",      // 13 bytes + 2 of 3
      std::string(Token) + "abcdefgi🎮",        // 14 bytes + 1 of 4
      std::string(Token) + "игра.bin.x86_64",  // cut between characters
      std::string(Token) + "a\u2028b\u0378cdefgh", // characters ps does not print
      std::string(Token) + "\xf4\xa4\xa4\xa4" "x\xed\xa0\x80" "yz", // decoded as the C library does
      std::string(Token) + "a\u0085b\ue000cdef",   // what older and newer ps print apart
  };
  g_free(Token);
  std::vector<std::unique_ptr<TNamedProcess>> Games;
  for (const std::string& Name : FileNames) {
    Games.push_back(std::make_unique<TNamedProcess>(Folder, Name));
    ASSERT_GT(Games.back()->Pid, 0) << Name;
  }
  std::vector<std::string> Listing;
  // A process just spawned may not have its new name yet.
  const auto Names = [&] {
    std::vector<std::string> Found;
    for (size_t I = 1; I < Listing.size(); ++I)
      Found.push_back(ExtractProcessName(Listing[I]));
    return Found;
  };
  const auto AllListed = [&] {
    const std::vector<std::string> Listed = Names();
    return std::all_of(FileNames.begin(), FileNames.end(), [&](const std::string& Name) {
      return CountShown(Listed, Name) == 1;
    });
  };
  TSystemCommandRunner Runner;
  for (int Try = 0; Try < 100; ++Try) {
    Listing = ListProcesses(Runner);
    if (AllListed())
      break;
    g_usleep(20000);
  }
  const std::vector<std::string> Listed = Names();
  for (const std::string& Name : FileNames)
    EXPECT_EQ(CountShown(Listed, Name), 1) << Name;

  // Each whole file name in the list finds its game in that listing, under
  // the name this ps prints.
  for (const std::string& Name : FileNames) {
    const std::vector<std::string> Shown = PsShownNames(Name);
    const auto Printed = std::find_first_of(Listed.begin(), Listed.end(), Shown.begin(), Shown.end());
    ASSERT_NE(Printed, Listed.end()) << Name;
    TFakeCommands Commands;
    Commands.Output = Listing;
    Commands.Setting = "true";
    TGameMode Mode;
    std::vector<std::string> Log;
    Mode.Tick({Name}, Commands, [&](const std::string& Line) { Log.push_back(Line); });
    EXPECT_TRUE(Mode.On()) << Name;
    EXPECT_EQ(Log, std::vector<std::string>{"Найден процесс " + *Printed + ". Активация игрового режима."})
        << Name;
  }
  Games.clear();
  g_rmdir(Folder);
  g_free(Folder);
}

// The value of Name in an "env" listing, "" when it is not set.
std::string Variable(const std::vector<std::string>& Environment, const std::string& Name)
{
  for (const std::string& Line : Environment)
    if (Line.rfind(Name + "=", 0) == 0)
      return Line.substr(Name.size() + 1);
  return "";
}

TEST(PsShownNames, TheRealPsListsTheSameNamesWhateverTheSessionsLocale)
{
  gchar* Folder = g_dir_make_tmp("tarvelin-locale-XXXXXX", nullptr);
  ASSERT_NE(Folder, nullptr);
  gchar* Token = g_strdup_printf("%06x", g_random_int() & 0xffffff);
  // Whole, and cut inside a letter.
  const std::vector<std::string> FileNames = {std::string(Token) + "игра", std::string(Token) + "игрушкаигра"};
  g_free(Token);
  std::vector<std::unique_ptr<TNamedProcess>> Games;
  for (const std::string& Name : FileNames) {
    Games.push_back(std::make_unique<TNamedProcess>(Folder, Name));
    ASSERT_GT(Games.back()->Pid, 0) << Name;
  }
  const char* const Variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<std::string, std::string>> Saved;
  for (const char* Name : Variables)
    if (const char* Value = g_getenv(Name))
      Saved.emplace_back(Name, Value);

  // The session's locale variables (all others unset).
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Session;
  } Cases[] = {
      {"LANG=C", {{"LANG", "C"}}},
      {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}},
      {"LANG=ru_RU.UTF-8", {{"LANG", "ru_RU.UTF-8"}}},
      {"LC_ALL=C over a Russian LANG", {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "C"}}},
      {"LC_CTYPE=POSIX", {{"LC_CTYPE", "POSIX"}}},
  };
  for (const auto& Case : Cases) {
    for (const char* Name : Variables)
      g_unsetenv(Name);
    for (const auto& [Name, Value] : Case.Session)
      g_setenv(Name.c_str(), Value.c_str(), TRUE);
    std::vector<std::string> Listing, Names, Picked;
    // A process just spawned may not have its new name yet.
    const auto AllListed = [&] {
      return std::all_of(FileNames.begin(), FileNames.end(), [&](const std::string& Name) {
        return CountShown(Names, Name) == 1;
      });
    };
    TSystemCommandRunner Runner;
    for (int Try = 0; Try < 100 && (Try == 0 || !AllListed()); ++Try) {
      if (Try > 0)
        g_usleep(20000);
      Listing = ListProcesses(Runner);
      Names.clear();
      for (size_t I = 1; I < Listing.size(); ++I)
        Names.push_back(ExtractProcessName(Listing[I]));
    }
    Picked = PickerNames(Listing);
    for (const std::string& Name : FileNames) {
      EXPECT_EQ(CountShown(Names, Name), 1) << Case.Name << ": " << Name;
      EXPECT_EQ(CountShown(Picked, Name), 1) << Case.Name << ": " << Name;
      // The list line, whole, finds its game.
      TFakeCommands Commands;
      Commands.Output = Listing;
      Commands.Setting = "true";
      TGameMode Mode;
      Mode.Tick({Name}, Commands, [](const std::string&) {});
      EXPECT_TRUE(Mode.On()) << Case.Name << ": " << Name;
    }
    // Every other program keeps the session's locale, and so its language.
    const std::vector<std::string> Environment = ExecCommand("env", true);
    for (const char* Name : Variables) {
      const char* Value = g_getenv(Name);
      EXPECT_EQ(Variable(Environment, Name), Value ? Value : "") << Case.Name << ": " << Name;
    }
  }
  for (const char* Name : Variables)
    g_unsetenv(Name);
  for (const auto& [Name, Value] : Saved)
    g_setenv(Name.c_str(), Value.c_str(), TRUE);
  Games.clear();
  g_rmdir(Folder);
  g_free(Folder);
}

} // namespace
