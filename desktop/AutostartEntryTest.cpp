#include "desktop/AutostartEntry.h"
#include "tests/support/DesktopLaunch.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <functional>
#include <optional>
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

std::string FileText(const std::string& Path)
{
  gchar* Text = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Path.c_str(), &Text, &Length, nullptr))
    return "";
  std::string Result(Text, Length);
  g_free(Text);
  return Result;
}

// desktop-file-validate's complaints about the file at Path, "" for none.
std::string Complaints(const std::string& Path)
{
  gchar* Out = nullptr;
  gchar* Err = nullptr;
  gint Status = -1;
  const gchar* Argv[] = {"desktop-file-validate", Path.c_str(), nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(Argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &Out, &Err,
                    &Status, nullptr))
    return "desktop-file-validate cannot be run";
  std::string Said = std::string(Out) + Err;
  g_free(Out);
  g_free(Err);
  return Status == 0 ? Said : "status " + std::to_string(Status) + ": " + Said;
}

class AutostartFileTest : public ::testing::Test {
protected:
  void SetUp() override { Home = g_dir_make_tmp("tarvelin-home-XXXXXX", nullptr); }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Home + "'").c_str()), 0); }
  std::string Home;
};

// Program folders of awkward names, each with a stand-in program: the entry
// passes desktop-file-validate, and GIO, which the desktop's launcher uses,
// starts exactly that program with no arguments.
TEST_F(AutostartFileTest, TheDesktopRunsThisProgramFromAnyFolder)
{
  const struct {
    std::string Folder; // under Home
    std::string Exec;   // the line as written, "@" for Home
    bool GioLoads;
  } Cases[] = {
      {"/my games/", "Exec=\"@/my games/tarvelin\"", true},
      {"/it's/", "Exec=\"@/it's/tarvelin\"", true},
      {"/\"q\"/", "Exec=\"@/\\\\\"q\\\\\"/tarvelin\"", true},
      {"/$HOME/", "Exec=\"@/\\\\$HOME/tarvelin\"", true},
      {"/a\\b/", "Exec=\"@/a\\\\\\\\b/tarvelin\"", true},
      {"/`id`/", "Exec=\"@/\\\\`id\\\\`/tarvelin\"", true},
      {"/игры/", "Exec=@/игры/tarvelin", true},
      {"/a;b&c|d/", "Exec=\"@/a;b&c|d/tarvelin\"", true},
      {"/tab\there/", "Exec=\"@/tab\\there/tarvelin\"", true},
      {"/a \"$x\" b\\c `id` игры/", "Exec=\"@/a \\\\\"\\\\$x\\\\\" b\\\\\\\\c \\\\`id\\\\` игры/tarvelin\"", true},
      // A percent is doubled, as the format wants; GIO then looks for the
      // program under the doubled name before it expands the line, and
      // refuses the entry. Its launcher would start the right program.
      {"/100%/", "Exec=@/100%%/tarvelin", false},
      {"/100% x/", "Exec=\"@/100%% x/tarvelin\"", false},
  };
  const std::string EntryPath = Home + "/tarvelin.desktop";
  for (const auto& Case : Cases) {
    const std::string Folder = Home + Case.Folder;
    const std::string Program = Folder + "tarvelin";
    ASSERT_EQ(g_mkdir_with_parents(Folder.c_str(), 0755), 0) << Folder;
    const std::string Recorder = FileText(ARGV_RECORDER);
    ASSERT_FALSE(Recorder.empty());
    ASSERT_TRUE(g_file_set_contents(Program.c_str(), Recorder.data(), static_cast<gssize>(Recorder.size()), nullptr));
    ASSERT_EQ(g_chmod(Program.c_str(), 0755), 0);

    g_unlink(EntryPath.c_str());
    WriteAutostartEntry(EntryPath, AutostartEntryText(Folder));
    std::string Exec = Case.Exec;
    Exec.replace(Exec.find('@'), 1, Home);
    EXPECT_NE(FileText(EntryPath).find("\n" + Exec + "\n"), std::string::npos) << FileText(EntryPath);
    EXPECT_EQ(Complaints(EntryPath), "") << Case.Folder;

    // GLib reads the value back; its launcher's field codes and shell rules
    // give the program alone.
    GKeyFile* Keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(Keys, EntryPath.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* Value = g_key_file_get_string(Keys, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(Value, nullptr) << Case.Folder;
    EXPECT_EQ(LauncherArgv(Value), std::vector<std::string>{Program}) << Value;
    g_free(Value);
    g_key_file_free(Keys);

    const std::optional<TLaunch> Launch = LaunchThroughGio(EntryPath, Folder);
    ASSERT_EQ(Launch.has_value(), Case.GioLoads) << Case.Folder;
    if (Launch) {
      EXPECT_EQ(Launch->Executable, Program);
      EXPECT_EQ(Launch->Argv, std::vector<std::string>{Program}) << Case.Folder;
    }
  }
}

mode_t ModeOf(const std::string& Path)
{
  GStatBuf Stat;
  return g_stat(Path.c_str(), &Stat) == 0 ? Stat.st_mode & 07777 : 0;
}

TEST_F(AutostartFileTest, MakesTheMissingFoldersTheUsersAloneOrSaysWhyItCannot)
{
  // (row, what the home holds, run as nobody, the error or "" for written)
  const struct {
    const char* Name;
    std::function<void(const std::string& Home)> Make;
    bool Unprivileged;
    std::function<std::string(const std::string& Home)> Error;
  } Rows[] = {
      {"a new account: no .config", [](const std::string&) {}, false, nullptr},
      {"a .config but no autostart folder",
       [](const std::string& Home) { g_mkdir((Home + "/.config").c_str(), 0755); },
       false, nullptr},
      {"no home folder", [](const std::string& Home) { g_rmdir(Home.c_str()); }, false,
       [](const std::string& Home) {
         return "Unable to create folder \"" + Home + "/.config/autostart\": the home folder \"" + Home
                + "\" does not exist";
       }},
      {"a file where .config belongs",
       [](const std::string& Home) { g_file_set_contents((Home + "/.config").c_str(), "", 0, nullptr); }, false,
       [](const std::string& Home) {
         return "Unable to create folder \"" + Home + "/.config/autostart\": " + g_strerror(ENOTDIR);
       }},
      {"a .config its user may not write",
       [](const std::string& Home) { g_mkdir((Home + "/.config").c_str(), 0555); }, true,
       [](const std::string& Home) {
         return "Unable to create folder \"" + Home + "/.config/autostart\": " + g_strerror(EACCES);
       }},
      {"an autostart folder its user may not write",
       [](const std::string& Home) {
         g_mkdir((Home + "/.config").c_str(), 0755);
         g_mkdir((Home + "/.config/autostart").c_str(), 0555);
       },
       true,
       [](const std::string&) { return std::string("Access denied"); }},
  };
  int Number = 0;
  for (const auto& Row : Rows) {
    // A home of its own, that nobody may enter: root writes anywhere, so the
    // closed rows run as nobody.
    const std::string RowHome = Home + "/row" + std::to_string(++Number);
    ASSERT_EQ(g_mkdir(RowHome.c_str(), 0755), 0);
    ASSERT_EQ(g_chmod(Home.c_str(), 0755), 0);
    Row.Make(RowHome);
    const std::string Path = AutostartEntryPath(RowHome);
    const auto Write = [&] {
      try {
        WriteAutostartEntry(Path, AutostartEntryText("/x/"));
        return std::string();
      } catch (const std::runtime_error& Error) {
        return std::string(Error.what());
      }
    };
    const std::string Said = Row.Unprivileged ? AsUnprivileged(Write) : Write();
    if (Row.Error) {
      EXPECT_EQ(Said, Row.Error(RowHome)) << Row.Name;
      EXPECT_FALSE(g_file_test(Path.c_str(), G_FILE_TEST_EXISTS)) << Row.Name;
      continue;
    }
    EXPECT_EQ(Said, "") << Row.Name;
    EXPECT_EQ(FileText(Path), AutostartEntryText("/x/")) << Row.Name;
    EXPECT_EQ(ModeOf(RowHome + "/.config/autostart"), 0700u) << Row.Name;
  }
  // A .config that was there keeps its mode; a new one is the user's alone.
  EXPECT_EQ(ModeOf(Home + "/row1/.config"), 0700u);
  EXPECT_EQ(ModeOf(Home + "/row2/.config"), 0755u);
}

} // namespace
