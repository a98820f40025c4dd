/*
 * Checks where the watch list is kept, first as bare paths and then with real files. The first
 * test feeds ListLocationFor made-up folders and compares the paths and flags it returns. The
 * others share a fixture that builds a program folder and a home in a temporary folder, and they
 * load and save through the location made from these. Permission checks run through
 * AsUnprivileged, because root would pass where an ordinary user is refused.
 */
#include "watchlist/ListLocation.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>

namespace {

TEST(ListLocationTest, BesideTheProgramInTheUsersFolderElseInTheConfigFolder)
{
  const std::string Beside = "/opt/t/spisok.txt";
  const struct {
    const char* Name;
    bool Users;
    const char* ConfigHome;
    std::string Save;
  } Cases[] = {
      {"the user's folder", true, nullptr, Beside},
      {"the user's folder, XDG_CONFIG_HOME set", true, "/srv/conf", Beside},
      {"not the user's, XDG_CONFIG_HOME set", false, "/srv/conf", "/srv/conf/tarvelin/spisok.txt"},
      {"not the user's, XDG_CONFIG_HOME unset", false, nullptr, "/home/u/.config/tarvelin/spisok.txt"},
      {"not the user's, XDG_CONFIG_HOME empty", false, "", "/home/u/.config/tarvelin/spisok.txt"},
      {"not the user's, XDG_CONFIG_HOME relative", false, "conf", "/home/u/.config/tarvelin/spisok.txt"},
      {"not the user's, relative to here", false, "./conf", "/home/u/.config/tarvelin/spisok.txt"},
  };
  for (const auto& Case : Cases) {
    // The "conf" row, for example: it is not absolute, so "/home/u" gives "/home/u/.config", and
    // the save path becomes "/home/u/.config/tarvelin/spisok.txt". That path is loaded first, then
    // "/opt/t/spisok.txt".
    const TListLocation Location = ListLocationFor("/opt/t/", Case.Users, Case.ConfigHome, "/home/u");
    EXPECT_EQ(Location.SavePath, Case.Save) << Case.Name;
    // A list left beside the program is still found where the config
    // folder has none.
    const std::vector<std::string> Loads =
        Case.Users ? std::vector<std::string>{Beside} : std::vector<std::string>{Case.Save, Beside};
    EXPECT_EQ(Location.LoadPaths, Loads) << Case.Name;
    EXPECT_EQ(Location.MakeFolder, !Case.Users) << Case.Name;
  }
  // No known folder: the working folder, as before.
  EXPECT_EQ(ListLocationFor("", true, nullptr, "/home/u").SavePath, "spisok.txt");
}

// Program ends in a slash and Home does not, as ListLocationFor expects them. System and Config
// read Home anew at each call, so a test may point Home elsewhere halfway through.
class ListLocationFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Open to the unprivileged user the permission rows run as.
    Dir = g_dir_make_tmp("tarvelin-location-XXXXXX", nullptr);
    // g_dir_make_tmp makes the folder with mode 0700, which would shut that user out.
    g_chmod(Dir.c_str(), 0777);
    Program = Dir + "/program/";
    Home = Dir + "/home";
    MakeFolder(Program, 0777);
    MakeFolder(Home, 0777);
  }
  void TearDown() override
  {
    // Closed folders first, or removing their files fails.
    ASSERT_EQ(system(("chmod -R u+rwx '" + Dir + "' && rm -rf '" + Dir + "'").c_str()), 0);
  }
  static void MakeFolder(const std::string& Path, int Mode)
  {
    // The umask cuts the mode given here, and missing parents get it too. The wanted mode is
    // therefore set afterwards, on the last folder alone: a closed "tarvelin" still has a .config
    // that can be entered.
    ASSERT_EQ(g_mkdir_with_parents(Path.c_str(), 0755), 0) << Path;
    ASSERT_EQ(g_chmod(Path.c_str(), Mode), 0) << Path;
  }
  static void Write(const std::string& Path, const std::string& Text)
  {
    ASSERT_TRUE(g_file_set_contents(Path.c_str(), Text.c_str(), -1, nullptr)) << Path;
    // Gives back what the umask may have taken, so the unprivileged user can read and write the
    // file as well.
    g_chmod(Path.c_str(), 0666);
  }
  // A file that cannot be read gives "(none)", which keeps it apart from an empty list, read as
  // "".
  static std::string Read(const std::string& Path)
  {
    gchar* Text = nullptr;
    if (!g_file_get_contents(Path.c_str(), &Text, nullptr, nullptr))
      return "(none)";
    std::string Result = Text;
    g_free(Text);
    return Result;
  }
  // The mask drops the file type and leaves the permission bits; -1, which no mode can equal,
  // stands for a path that cannot be examined.
  static int Mode(const std::string& Path)
  {
    GStatBuf Info;
    return g_stat(Path.c_str(), &Info) == 0 ? static_cast<int>(Info.st_mode & 07777) : -1;
  }
  // Passes false although Program is writable, so the config folder is used whoever runs the
  // tests. The null keeps the tester's own XDG_CONFIG_HOME out of it.
  TListLocation System() const { return ListLocationFor(Program, false, nullptr, Home); }
  std::string Config() const { return Home + "/.config/tarvelin/spisok.txt"; }
  std::string Dir, Program, Home;
};

TEST_F(ListLocationFiles, WhoseFolderItIs)
{
  MakeFolder(Dir + "/closed", 0555);
  // Run unprivileged: root may write a closed folder.
  const struct {
    std::string Folder;
    bool Users;
  } Cases[] = {
      {Program, true},
      {Dir + "/closed/", false},
      {Dir + "/missing/", false},
      // The system's, even for root.
      {"/usr/bin/", false},
      {"/usr/local/bin/", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(AsUnprivileged([&] { return std::string(ProgramDirIsUsers(Case.Folder) ? "yes" : "no"); }),
              Case.Users ? "yes" : "no")
        << Case.Folder;
  // Asked once more as the user running the tests, who may be root: the /usr/ prefix decides
  // before any access check.
  EXPECT_FALSE(ProgramDirIsUsers("/usr/bin/"));
}

TEST_F(ListLocationFiles, AListBesideTheProgramIsCarriedOverByTheFirstSave)
{
  Write(Program + "spisok.txt", "old\n");
  // One location serves the whole test: the first load falls through to its second path, and after
  // the save its first path answers.
  const TListLocation Location = System();
  EXPECT_EQ(LoadWatchList(Location), std::optional<std::string>("old\n"));
  SaveWatchList(Location, "new\n");
  EXPECT_EQ(Read(Config()), "new\n");
  EXPECT_EQ(Read(Program + "spisok.txt"), "old\n") << "the old list is left as it was";
  // From now on the config folder's list is the one.
  EXPECT_EQ(LoadWatchList(Location), std::optional<std::string>("new\n"));
}

TEST_F(ListLocationFiles, NoListAnywhereIsNoList)
{
  EXPECT_EQ(LoadWatchList(System()), std::nullopt);
  EXPECT_EQ(Read(Config()), "(none)") << "loading makes nothing";
  // The -1 shows that not even the parent folder was made.
  EXPECT_EQ(Mode(Home + "/.config"), -1);
}

TEST_F(ListLocationFiles, TheFirstSaveMakesTheConfigFoldersTheUsersAlone)
{
  SaveWatchList(System(), "game\n");
  EXPECT_EQ(Read(Config()), "game\n");
  EXPECT_EQ(Mode(Home + "/.config/tarvelin"), 0700);
  EXPECT_EQ(Mode(Home + "/.config"), 0700);
  // A folder already there keeps its own mode.
  g_chmod((Home + "/.config/tarvelin").c_str(), 0750);
  // Saving an empty text still leaves a file: Read gives "" and not "(none)".
  SaveWatchList(System(), "");
  EXPECT_EQ(Read(Config()), "");
  EXPECT_EQ(Mode(Home + "/.config/tarvelin"), 0750);
}

TEST_F(ListLocationFiles, ErrorsNameTheConfigPathAndSayWhy)
{
  // Captures by reference, as the rows below do: the table is built before the loop gives Home its
  // value for each row, so the paths must be put together only when a lambda is called.
  const auto NoFolder = [&](const std::string& Why) {
    return ": the folder \"" + Home + "/.config/tarvelin\" cannot be made (" + Why + ")";
  };
  // (row, make it, the home it has, what the error says after the path)
  const struct {
    const char* Name;
    std::function<void()> Make;
    std::string Home;
    std::function<std::string()> Says;
  } Cases[] = {
      {"a .config the user may not write", [&] { MakeFolder(Home + "/.config", 0555); }, "",
       [&] { return NoFolder("Permission denied"); }},
      {"a config folder the user may not write", [&] { MakeFolder(Home + "/.config/tarvelin", 0555); }, "",
       [] { return std::string(": Permission denied"); }},
      {"a file where .config belongs", [&] { Write(Home + "/.config", ""); }, "",
       [&] { return NoFolder("Not a directory"); }},
      // As a list beside the program: the same error as ever.
      {"a folder at the list's path", [&] { MakeFolder(Config(), 0777); }, "",
       [] { return std::string(": Is a directory"); }},
      // A wrong HOME: the home is never made, nor anything in it.
      {"a home that does not exist", [] {}, "/missing/home",
       [&] { return NoFolder("the home folder \"" + Home + "\" does not exist"); }},
  };
  int Row = 0;
  for (const auto& Case : Cases) {
    // A home of its own for each row.
    Home = Dir + "/home" + std::to_string(++Row);
    // An empty Case.Home asks for a fresh home; any other value is added to Dir and left unmade,
    // so that Home names a folder that is missing.
    if (Case.Home.empty())
      MakeFolder(Home, 0777);
    else
      Home = Dir + Case.Home;
    Case.Make();
    // The row passes only when the text of the error comes back as the result; a save that went
    // through would give "(saved)" and fail the comparison.
    EXPECT_EQ(AsUnprivileged([&] {
                SaveWatchList(System(), "game\n");
                return std::string("(saved)");
              }),
              "Unable to create file \"" + Config() + "\"" + Case.Says())
        << Case.Name;
    if (!Case.Home.empty()) {
      // Root may make any folder: as root too, none is made.
      EXPECT_THROW(SaveWatchList(System(), "game\n"), std::runtime_error) << Case.Name;
      EXPECT_FALSE(g_file_test((Dir + "/missing").c_str(), G_FILE_TEST_EXISTS)) << Case.Name;
    }
  }
}

TEST_F(ListLocationFiles, SomethingUnreadableInTheConfigFolderIsAnErrorNotTheOldList)
{
  Write(Program + "spisok.txt", "old\n");
  // A folder in the file's place fails to load even for root, whom a mode would not stop.
  MakeFolder(Config(), 0755);
  try {
    LoadWatchList(System());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& Error) {
    // The message names the config path, so the load ended there and never went on to "old".
    EXPECT_EQ(std::string(Error.what()), "Unable to open file \"" + Config() + "\": Is a directory");
  }
}

} // namespace
