#include "desktop/AutostartEntry.h"
#include "desktop/HomeDir.h"
#include "tests/support/DesktopEntryParser.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace {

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
    EXPECT_EQ(ParseDesktopExec(Text), std::vector<std::string>{Case.Dir + "tarvelin"}) << Lines[2];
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
