#include "desktop/AutostartEntry.h"
#include "desktop/HomeDir.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace {

// Reads an Exec value back the way a desktop does: string unescaping (done by
// GKeyFile), then quoting and field codes of the Exec key.
std::vector<std::string> ParseExec(const std::string& EntryText)
{
  GKeyFile* File = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(File, EntryText.data(), EntryText.size(), G_KEY_FILE_NONE,
                                        nullptr));
  gchar* Value = g_key_file_get_string(File, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(File);
  EXPECT_NE(Value, nullptr);
  const std::string Exec = Value ? Value : "";
  g_free(Value);

  std::vector<std::string> Arguments;
  std::string Current;
  bool InArgument = false, Quoted = false;
  for (size_t I = 0; I < Exec.size(); ++I) {
    const char C = Exec[I];
    if (Quoted) {
      if (C == '"') {
        Quoted = false;
      } else if (C == '\\' && I + 1 < Exec.size() && std::string("\"`$\\").find(Exec[I + 1]) != std::string::npos) {
        Current += Exec[++I];
      } else {
        Current += C;
      }
    } else if (C == ' ') {
      if (InArgument)
        Arguments.push_back(Current);
      Current.clear();
      InArgument = false;
      continue;
    } else if (C == '"') {
      Quoted = true;
    } else {
      // Outside quotes no reserved character may stand unquoted.
      EXPECT_EQ(std::string("\t\n\"'\\><~|&;$*?#()`").find(C), std::string::npos) << Exec;
      Current += C;
    }
    InArgument = true;
  }
  EXPECT_FALSE(Quoted) << Exec;
  if (InArgument)
    Arguments.push_back(Current);
  // Field codes: "%%" is a literal percent; nothing else may follow a %.
  for (std::string& Argument : Arguments) {
    std::string Plain;
    for (size_t I = 0; I < Argument.size(); ++I) {
      if (Argument[I] == '%') {
        EXPECT_TRUE(I + 1 < Argument.size() && Argument[I + 1] == '%') << Exec;
        ++I;
      }
      Plain += Argument[I];
    }
    Argument = Plain;
  }
  return Arguments;
}

TEST(AutostartEntry, HasTheSixLinesAndAPlainExecForAPlainPath)
{
  EXPECT_EQ(AutostartEntryText("/home/u/games/"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Exec=/home/u/games/tarvelin\n"
            "Hidden=false\n"
            "X-GNOME-Autostart-enabled=true\n"
            "Name=Tarvelin\n");
  EXPECT_EQ(AutostartEntryPath("/home/u"), "/home/u/.config/autostart/tarvelin.desktop");
}

TEST(AutostartEntry, QuotesOddPathsSoTheDesktopRunsThisProgram)
{
  const struct {
    std::string Dir;
    std::string Exec; // the line as written
  } Cases[] = {
      {"/home/u/my games/", "Exec=\"/home/u/my games/tarvelin\""},
      {"/home/u/it's/", "Exec=\"/home/u/it's/tarvelin\""},
      {"/home/u/\"q\"/", "Exec=\"/home/u/\\\\\"q\\\\\"/tarvelin\""},
      {"/home/u/$HOME/", "Exec=\"/home/u/\\\\$HOME/tarvelin\""},
      {"/home/u/a\\b/", "Exec=\"/home/u/a\\\\\\\\b/tarvelin\""},
      {"/home/u/100%/", "Exec=/home/u/100%%/tarvelin"},
      {"/home/u/100% x/", "Exec=\"/home/u/100%% x/tarvelin\""},
      {"/home/u/`id`/", "Exec=\"/home/u/\\\\`id\\\\`/tarvelin\""},
      {"/home/u/игры/", "Exec=/home/u/игры/tarvelin"},
      {"/home/u/a;b&c|d/", "Exec=\"/home/u/a;b&c|d/tarvelin\""},
      {"/home/u/tab\there/", "Exec=\"/home/u/tab\\there/tarvelin\""},
  };
  for (const auto& Case : Cases) {
    const std::string Text = AutostartEntryText(Case.Dir);
    const std::vector<std::string> Lines = [&] {
      std::vector<std::string> Split;
      size_t Start = 0;
      for (size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
        Split.push_back(Text.substr(Start, End - Start));
      return Split;
    }();
    ASSERT_EQ(Lines.size(), 6u) << Case.Dir;
    EXPECT_EQ(Lines[2], Case.Exec) << Case.Dir;
    EXPECT_EQ(ParseExec(Text), std::vector<std::string>{Case.Dir + "tarvelin"}) << Lines[2];
  }
}

class AutostartFileTest : public ::testing::Test {
protected:
  void SetUp() override { Home = g_dir_make_tmp("tarvelin-home-XXXXXX", nullptr); }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Home + "'").c_str()), 0); }
  std::string Home;
};

TEST_F(AutostartFileTest, WrittenEntriesPassTheDesktopFileValidator)
{
  ASSERT_EQ(g_mkdir_with_parents((Home + "/.config/autostart").c_str(), 0755), 0);
  const std::string Path = AutostartEntryPath(Home);
  for (const std::string Dir : {"/home/u/", "/home/u/my games/", "/a/\"$x\"/b\\c/100%/`id`/игры/"}) {
    g_unlink(Path.c_str());
    WriteAutostartEntry(Path, AutostartEntryText(Dir));
    gchar* Out = nullptr;
    gchar* Err = nullptr;
    gint Status = -1;
    const gchar* Argv[] = {"desktop-file-validate", Path.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(Argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, &Out, &Err, &Status, nullptr));
    EXPECT_EQ(Status, 0) << Dir << "\n" << Out << Err;
    EXPECT_EQ(std::string(Out) + Err, "") << Dir;
    g_free(Out);
    g_free(Err);
  }
}

TEST_F(AutostartFileTest, ReportsAMissingOrClosedFolder)
{
  const std::string Path = AutostartEntryPath(Home);
  try {
    WriteAutostartEntry(Path, AutostartEntryText("/x/"));
    FAIL() << "wrote into a missing folder";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "File not found");
  }
  EXPECT_FALSE(g_file_test((Home + "/.config").c_str(), G_FILE_TEST_EXISTS))
      << "the folder is not created";
  try {
    WriteAutostartEntry("", "x");
    FAIL() << "wrote to an empty path";
  } catch (const std::runtime_error&) {
  }
}

TEST(HomeDir, ComesFromTheSession)
{
  EXPECT_EQ(DiscoverHomeDir(), g_get_home_dir());
  EXPECT_FALSE(DiscoverHomeDir().empty());
}

} // namespace
