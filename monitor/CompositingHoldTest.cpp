/*
 * Checks how compositing is read, held off and given back, and what the marker file says
 * meanwhile, with fake command runners in place of xfconf-query and real files in a temporary
 * folder. The fixtures build on one another: the first has one marker path, the next makes
 * per-session markers in a state folder and collects log lines, and the last adds a probe whose
 * answers a test sets by bus address. A crash is played by leaving a hold without GiveBack and
 * calling Resume on a new one for the same marker. Table tests that share a state folder wipe it
 * between rows, so that no marker carries over.
 */
#include "monitor/CompositingHold.h"
#include "tests/support/FakeCommands.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Answers each command line with the lines given, or fails for one given none.
class TScriptedCommands : public TCommandRunner {
public:
  // A command fails when its line is missing from the map or is mapped to no value. A value with
  // zero lines is a success that printed nothing, which CompositingIsOn has to treat differently.
  std::map<std::string, std::optional<std::vector<std::string>>> Answers;
  std::vector<std::string> Calls;
  std::vector<std::string> Run(const std::string& CommandLine, bool) override
  {
    // Noted before the lookup, so that a command that fails is on the list too.
    Calls.push_back(CommandLine);
    const auto Answer = Answers.find(CommandLine);
    if (Answer == Answers.end() || !Answer->second)
      throw std::runtime_error("Command \"xfconf-query\" failed with exit status 1");
    return *Answer->second;
  }
};

const std::optional<std::vector<std::string>> Fails;
const std::vector<std::string> NoLines;

// When the read fails, the channel's list decides: without the property in it the setting counts
// as on, with it the read's own error is thrown again, and a list that fails as well throws from
// inside the handler. When the read succeeds the list is not asked for, so in those rows its
// answer plays no part.
TEST(CompositingIsOnTest, ReadsTheSettingAndTakesOneNeverMadeForOn)
{
  const std::vector<std::string> Listed{"/general/theme", "/general/use_compositing"};
  const struct {
    const char* Name;
    std::optional<std::vector<std::string>> Read;
    std::optional<std::vector<std::string>> List;
    std::optional<bool> On; // none: an error
  } Cases[] = {
      {"on", {{"true"}}, Listed, true},
      {"off", {{"false"}}, Listed, false},
      {"never made: the channel lacks it", Fails, {{"/general/theme"}}, true},
      {"never made: an empty channel", Fails, NoLines, true},
      {"no settings daemon to ask", Fails, Fails, std::nullopt},
      {"there but unreadable", Fails, Listed, std::nullopt},
      {"not a truth value", {{"2"}}, Listed, std::nullopt},
      {"nothing printed", NoLines, Listed, std::nullopt},
  };
  for (const auto& Case : Cases) {
    TScriptedCommands Commands;
    Commands.Answers[CompositingReadCommand] = Case.Read;
    Commands.Answers[CompositingListCommand] = Case.List;
    if (Case.On) {
      EXPECT_EQ(CompositingIsOn(Commands), *Case.On) << Case.Name;
    } else {
      EXPECT_THROW(CompositingIsOn(Commands), std::runtime_error) << Case.Name;
    }
    // A switch command has no answer and would throw, which the rows that expect an error would
    // take for the right one. The recorded calls tell the two apart.
    for (const std::string& Call : Commands.Calls)
      EXPECT_TRUE(Call == CompositingReadCommand || Call == CompositingListCommand) << "never switched: " << Call;
  }
}

class CompositingHoldTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Only the folder is made here. The marker is just a path until a hold writes it, so a test
    // begins unmarked.
    gchar* Made = g_dir_make_tmp("tarvelin-hold-XXXXXX", nullptr);
    Dir = Made;
    // GLib allocated the name, so it is freed with g_free once Dir has its own copy.
    g_free(Made);
    Marker = Dir + "/" + HeldMarkerName;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0); }
  // Follows links and is true for a folder as well. Tests that must tell a plain file from
  // something else use Plain and There of the derived fixture.
  bool Marked() const { return g_file_test(Marker.c_str(), G_FILE_TEST_EXISTS); }
  std::string Dir;
  std::string Marker;
};

// Notes whether the marker is there when compositing is switched off.
class TMarkerAtSwitch : public TFakeCommands {
public:
  explicit TMarkerAtSwitch(std::string Marker) : Marker(std::move(Marker)) {}
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    // Looked at before the fake runs the command, so that it shows the order inside Take: the
    // marker first, then the switch.
    if (CommandLine == CompositingOffCommand)
      MarkedAtOff = g_file_test(Marker.c_str(), G_FILE_TEST_IS_REGULAR);
    return TFakeCommands::Run(CommandLine, Capture);
  }
  std::string Marker;
  // None until the off command has run, which keeps "no marker at the switch" apart from "no
  // switch at all".
  std::optional<bool> MarkedAtOff;
};

// Follows one hold through Take, a give-back that fails and one that works. When the on command
// throws, GiveBack is left before it clears HeldOff or removes the marker, so the same hold can
// simply try again.
TEST_F(CompositingHoldTest, TheMarkerIsThereFromBeforeTheSwitchOffUntilCompositingIsBack)
{
  TMarkerAtSwitch Commands(Marker);
  TCompositingHold Hold(Marker);
  Hold.Take(Commands);
  EXPECT_EQ(Commands.MarkedAtOff, true);
  EXPECT_TRUE(Hold.Held());
  EXPECT_TRUE(Marked());
  // The next start finds it.
  TCompositingHold NextStart(Marker);
  // Resume leaves this marker where it is, so Hold can go on as its owner below. NextStart later
  // goes away still holding, and as the class has no destructor that gives back, nothing is
  // switched by that.
  EXPECT_TRUE(NextStart.Resume());
  Commands.OnFails = true;
  EXPECT_THROW(Hold.GiveBack(Commands), std::runtime_error);
  EXPECT_TRUE(Hold.Held()) << "not back on: still held";
  EXPECT_TRUE(Marked());
  Commands.OnFails = false;
  Hold.GiveBack(Commands);
  EXPECT_FALSE(Hold.Held());
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Commands.Setting, "true");
  EXPECT_FALSE(TCompositingHold(Marker).Resume());
}

// Take ends unheld in three ways. With the setting off it returns before a marker is written, and
// with an unreadable setting it throws at the same point. When the switch itself fails the marker
// is already there, and Take removes it again because nothing was held before.
TEST_F(CompositingHoldTest, NothingIsHeldWhenTheSwitchOffCannotBeMadeOrIsNotNeeded)
{
  const struct {
    const char* Name;
    std::string Setting;
    bool ReadFails;
    bool OffFails;
  } Cases[] = {
      {"the user has it off", "false", false, false},
      {"the setting cannot be read", "true", true, false},
      {"the switch fails", "true", false, true},
  };
  for (const auto& Case : Cases) {
    TFakeCommands Commands;
    Commands.Setting = Case.Setting;
    Commands.ReadFails = Case.ReadFails;
    Commands.OffFails = Case.OffFails;
    TCompositingHold Hold(Marker);
    if (Case.ReadFails || Case.OffFails) {
      EXPECT_THROW(Hold.Take(Commands), std::runtime_error) << Case.Name;
    } else {
      EXPECT_NO_THROW(Hold.Take(Commands)) << Case.Name;
    }
    EXPECT_FALSE(Hold.Held()) << Case.Name;
    EXPECT_FALSE(Marked()) << Case.Name;
    EXPECT_EQ(Commands.Runs(CompositingOffCommand), Case.OffFails ? 1u : 0u) << Case.Name;
    // Nothing held: nothing to give back, so compositing is never switched on.
    Hold.GiveBack(Commands);
    EXPECT_EQ(Commands.Runs(CompositingOnCommand), 0u) << Case.Name;
  }
}

TEST_F(CompositingHoldTest, AMarkerThatCannotBeWrittenDoesNotStopTheSwitch)
{
  // A folder where the marker goes: as root too, no file can be put there.
  ASSERT_EQ(g_mkdir(Marker.c_str(), 0755), 0);
  // A bystander in the same folder, compared at the end to show that the marker's failed writes
  // and removals touch no other file.
  const std::string List = Dir + "/spisok.txt";
  ASSERT_TRUE(g_file_set_contents(List.c_str(), "glxgears\n", -1, nullptr));
  for (const std::string& Path : {Marker, Dir + "/no-such-folder/" + HeldMarkerName}) {
    TFakeCommands Commands;
    TCompositingHold Hold(Path);
    // Take does not look at what WriteMarker returns, so the switch is made and held with or
    // without a file.
    Hold.Take(Commands);
    EXPECT_TRUE(Hold.Held()) << Path;
    EXPECT_EQ(Commands.Setting, "false") << Path;
    Hold.GiveBack(Commands);
    EXPECT_EQ(Commands.Setting, "true") << Path;
  }
  // The folder is still there after the give-backs, as unlinking does not remove a folder, and
  // IsMarker accepts nothing but a regular file.
  EXPECT_FALSE(TCompositingHold(Marker).Resume()) << "a folder is no marker";
  gchar* Text = nullptr;
  ASSERT_TRUE(g_file_get_contents(List.c_str(), &Text, nullptr, nullptr));
  EXPECT_STREQ(Text, "glxgears\n");
  g_free(Text);
}

// The hold as the program makes it: its session's marker in a state folder,
// the legacy one beside the program, and a log.
class SessionHoldTest : public CompositingHoldTest {
protected:
  // The bus address is fixed, so sessions made here differ by display alone. An empty StateHome
  // stands for the fixture's own state folder, not for an unset variable.
  THeldMarker Session(const char* Display, const std::string& ProgramDir = "",
                      const std::string& StateHome = "") const
  {
    const std::string State = StateHome.empty() ? Dir + "/state" : StateHome;
    return HeldMarkerFor(State.c_str(), Dir + "/home", Display, "unix:path=/run/bus", ProgramDir);
  }
  TCompositingHold Hold(const THeldMarker& Marker)
  {
    // The sink keeps a pointer to the fixture, so a hold must not outlive the test. Lines from
    // every hold made here land in the one Log, in order.
    return TCompositingHold(Marker, [this](const std::string& Line) { Log.push_back(Line); });
  }
  static bool Plain(const std::string& Path)
  {
    GStatBuf Stat;
    // lstat looks at the name itself, so a link is not plain even when it points to a plain file.
    return g_lstat(Path.c_str(), &Stat) == 0 && S_ISREG(Stat.st_mode);
  }
  // True for whatever has the name, a dangling link included, which a test that follows links
  // would report as absent.
  static bool There(const std::string& Path)
  {
    GStatBuf Stat;
    return g_lstat(Path.c_str(), &Stat) == 0;
  }
  std::vector<std::string> Log;
};

const std::string NoMarkerLine = "Не удалось сохранить отметку о выключенном композитинге";

bool SaysNoMarker(const std::vector<std::string>& Log)
{
  // rfind from position 0 can match only at the start, so this is a prefix test: the folder named
  // later in the line differs from row to row. The warning for notifications alone begins
  // differently and does not pass.
  return Log.size() == 1 && Log[0].rfind(NoMarkerLine, 0) == 0;
}

TEST_F(SessionHoldTest, EachSessionHealsItsOwnCrashFromAnyFolderAndNoOtherSessions)
{
  // Beside the program nothing is kept: a folder it cannot write changes nothing.
  ASSERT_TRUE(g_file_set_contents((Dir + "/file").c_str(), "", -1, nullptr));
  for (const std::string& Program : {Dir + "/prog/", Dir + "/file/"}) {
    SCOPED_TRACE(Program);
    // Fails for the second path, which lies under a plain file, and is not checked for that
    // reason: that row is about a program folder that cannot exist.
    g_mkdir(Program.c_str(), 0755);
    // A local and a remote login of one user, each with its settings daemon.
    TFakeCommands LocalSettings, RemoteSettings;
    TCompositingHold Local = Hold(Session(":0", Program));
    TCompositingHold Remote = Hold(Session(":10", Program));
    Local.Take(LocalSettings);
    Remote.Take(RemoteSettings);
    ASSERT_NE(Session(":0").Path, Session(":10").Path);
    // The user's own: a folder and a file nobody else reads.
    GStatBuf Stat;
    ASSERT_EQ(g_stat((Dir + "/state/tarvelin").c_str(), &Stat), 0);
    EXPECT_EQ(Stat.st_mode & 0777, 0700u);
    ASSERT_EQ(g_stat(Session(":0").Path.c_str(), &Stat), 0);
    EXPECT_EQ(Stat.st_mode & 0777, 0600u);
    // The remote one quits normally: the local one's safety net stays.
    Remote.GiveBack(RemoteSettings);
    EXPECT_TRUE(Plain(Session(":0").Path));
    EXPECT_FALSE(There(Session(":10").Path));
    // The local one crashes; the remote one starts again: not its crash.
    TCompositingHold RemoteAgain = Hold(Session(":10", Program));
    // These holds have no probe, so Resume looks at its own marker alone and does not search the
    // folder for those of other sessions.
    EXPECT_FALSE(RemoteAgain.Resume());
    RemoteAgain.GiveBack(RemoteSettings);
    // The one run is Remote's own give-back. RemoteAgain holds nothing, so its GiveBack returns
    // before it sends a command.
    EXPECT_EQ(RemoteSettings.Runs(CompositingOnCommand), 1u);
    EXPECT_TRUE(Plain(Session(":0").Path)) << "another session's marker is left alone";
    // The local session starts a copy from another folder: healed.
    TCompositingHold LocalAgain = Hold(Session(":0", Dir + "/elsewhere/"));
    EXPECT_TRUE(LocalAgain.Resume());
    LocalAgain.GiveBack(LocalSettings);
    EXPECT_EQ(LocalSettings.Setting, "true");
    EXPECT_FALSE(There(Session(":0").Path));
    EXPECT_EQ(Log, std::vector<std::string>{});
    EXPECT_FALSE(There(Program + HeldMarkerName));
    // The second round expects no markers, and a state folder whose modes come from this program,
    // so the first round's folders go.
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state' '" + Dir + "/prog'").c_str()), 0);
  }
}

// Two games with a marker that cannot be kept: what the switches did, what
// the log said and whether a next start would heal.
std::string PlayTwoGames(const THeldMarker& Marker)
{
  std::vector<std::string> Log;
  TFakeCommands Settings;
  // One hold plays both games, because the flag that silences a second warning belongs to the
  // hold. With a new hold for each game the log would get two lines.
  TCompositingHold Hold(Marker, [&](const std::string& Line) { Log.push_back(Line); });
  std::string Switched;
  for (int Game = 0; Game < 2; ++Game) {
    Hold.Take(Settings);
    Switched += Settings.Setting + " ";
    Hold.GiveBack(Settings);
    Switched += Settings.Setting + " ";
  }
  // Each game adds "false " after Take and "true " after GiveBack, so two good games with one
  // warning give "false true false true said once". ", healed" follows if a new hold still finds a
  // marker when both games are over.
  return Switched + (SaysNoMarker(Log) ? "said once" : "log: " + std::to_string(Log.size()))
         + (TCompositingHold(Marker).Resume() ? ", healed" : "");
}

TEST_F(SessionHoldTest, GameModeWorksWithoutAMarkerAndTheLogSaysSoOnce)
{
  const std::string File = Dir + "/file";
  ASSERT_TRUE(g_file_set_contents(File.c_str(), "", -1, nullptr));
  // A folder nobody may write, root's own for the unprivileged user.
  const std::string Others = Dir + "/others";
  ASSERT_EQ(g_mkdir(Others.c_str(), 0755), 0);
  // g_dir_make_tmp makes a folder only its owner can enter. The unprivileged user has to pass
  // through it to reach Others.
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  const struct {
    const char* Name;
    std::function<void()> Make;
    std::string StateHome;
    // Root may write whatever the mode bits say, so a row that relies on them has to play its
    // games as another user.
    bool Unprivileged;
  } Cases[] = {
      {"the state folder is a file", [] {}, File, false},
      {"the program's folder in it is a file",
       [&] {
         // Others usually still stands here, since the wipe before each row takes only what is
         // inside it. The call then fails without effect, and its result is not checked.
         g_mkdir(Others.c_str(), 0755);
         ASSERT_TRUE(g_file_set_contents((Others + "/tarvelin").c_str(), "", -1, nullptr));
       },
       Others, false},
      {"a folder at the marker's name",
       [&] { ASSERT_EQ(g_mkdir_with_parents(Session(":0").Path.c_str(), 0755), 0); },
       "", false},
      {"another user's state folder", [] {}, Others + "/sub", true},
  };
  for (const auto& Case : Cases) {
    // The asterisk stands outside the quotes so that the shell expands it: the contents of Others
    // go, while the folder and its mode stay.
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state' '" + Others + "'/*").c_str()), 0);
    // An ASSERT inside a lambda leaves only the lambda, so after a failed Make the row still runs
    // on, with the failure recorded.
    Case.Make();
    if (Case.Unprivileged) {
      // Mode 0555 gives nobody the right to write, so the unprivileged user cannot make the
      // program's folder below it.
      ASSERT_EQ(g_mkdir(Case.StateHome.c_str(), 0555), 0);
    }
    const THeldMarker Marker = Session(":0", "", Case.StateHome);
    const std::string Played = Case.Unprivileged ? AsUnprivileged([&] { return PlayTwoGames(Marker); })
                                                 : PlayTwoGames(Marker);
    EXPECT_EQ(Played, "false true false true said once") << Case.Name;
  }
}

TEST_F(SessionHoldTest, AHomeThatDoesNotExistIsNeverMade)
{
  // A wrong HOME, or $XDG_STATE_HOME in a folder that is not there: as root
  // too, whoever could make them.
  const std::string Missing = Dir + "/nonexistent";
  // The first row passes no state home and leaves only the home folder to go by; the other two
  // name one below the missing folder, two levels deep and one. The cast gives the list a single
  // element type, which a bare nullptr beside string literals would prevent.
  for (const char* StateHome : {static_cast<const char*>(nullptr), "/.local/state", "/state"}) {
    const std::string State = StateHome ? Missing + StateHome : "";
    const THeldMarker Marker =
        HeldMarkerFor(StateHome ? State.c_str() : nullptr, Missing + "/home", ":0", "unix:path=/run/bus", "");
    EXPECT_EQ(PlayTwoGames(Marker), "false true false true said once") << Marker.Path;
    // Checks the topmost missing folder, so one made anywhere along the path would show.
    EXPECT_FALSE(There(Missing)) << Marker.Path;
  }
  // The folders of its own in a home that is there are made.
  ASSERT_EQ(g_mkdir(Missing.c_str(), 0700), 0);
  ASSERT_EQ(g_mkdir((Missing + "/home").c_str(), 0700), 0);
  // Only the home exists at this point. Take has to make the folders between it and the marker
  // before it can write.
  const THeldMarker Marker = HeldMarkerFor(nullptr, Missing + "/home", ":0", "unix:path=/run/bus", "");
  TFakeCommands Settings;
  TCompositingHold Game(Marker);
  Game.Take(Settings);
  EXPECT_TRUE(Plain(Marker.Path));
}

TEST_F(SessionHoldTest, AMarkerBesideTheProgramIsHonouredOnceAndMoves)
{
  const std::string Program = Dir + "/prog/";
  const std::string Legacy = Program + HeldMarkerName;
  const std::string File = Dir + "/file";
  ASSERT_TRUE(g_file_set_contents(File.c_str(), "", -1, nullptr));
  const struct {
    const char* Name;
    std::function<void()> Make;
    std::string StateHome;
    bool Resumed;
    // In the row whose state home is a plain file WriteMarker fails, so Resume keeps the old
    // marker and remembers that in LegacyKept. RemoveMarker then deletes it after compositing is
    // back on.
    bool MovedAtStart; // else it stays until compositing is back
  } Cases[] = {
      {"moved to this session's place",
       [&] { ASSERT_TRUE(g_file_set_contents(Legacy.c_str(), "old\n", -1, nullptr)); }, "", true, true},
      {"kept until given back when no state folder can be made",
       [&] { ASSERT_TRUE(g_file_set_contents(Legacy.c_str(), "old\n", -1, nullptr)); }, File, true, false},
      {"a folder is no marker", [&] { ASSERT_EQ(g_mkdir(Legacy.c_str(), 0755), 0); }, "", false, false},
      {"a pipe is no marker", [&] { ASSERT_EQ(mkfifo(Legacy.c_str(), 0644), 0); }, "", false, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state' '" + Program + "'").c_str()), 0);
    ASSERT_EQ(g_mkdir(Program.c_str(), 0755), 0);
    Case.Make();
    Log.clear();
    const THeldMarker Marker = Session(":0", Program, Case.StateHome);
    TFakeCommands Settings;
    // Off, as a crashed game leaves it. Only a hold that resumed switches it on again, so the
    // value at the end shows whether the old marker counted.
    Settings.Setting = "false";
    TCompositingHold Start = Hold(Marker);
    alarm(20); // a pipe opened for reading would wait here for good
    EXPECT_EQ(Start.Resume(), Case.Resumed);
    alarm(0);
    EXPECT_EQ(Plain(Marker.Path), Case.Resumed && Case.MovedAtStart);
    // It is gone at this point only if it was both honoured and moved. The folder and the pipe
    // stay, as nothing here may delete what is not a marker.
    EXPECT_EQ(There(Legacy), !Case.Resumed || !Case.MovedAtStart);
    EXPECT_EQ(Log.size(), Case.Resumed && !Case.MovedAtStart ? 1u : 0u);
    Start.GiveBack(Settings);
    EXPECT_EQ(Settings.Setting, Case.Resumed ? "true" : "false");
    EXPECT_FALSE(There(Marker.Path));
    EXPECT_EQ(There(Legacy), !Case.Resumed) << "honoured once";
    // A further start finds nothing to hold in any row: an honoured marker has been deleted, and a
    // folder or a pipe is turned down again.
    EXPECT_FALSE(Hold(Marker).Resume());
  }
}

TEST_F(SessionHoldTest, SomethingElseAtTheMarkersNameNeitherHangsNorBlocks)
{
  const std::string Plainfile = Dir + "/plain";
  ASSERT_TRUE(g_file_set_contents(Plainfile.c_str(), "keep\n", -1, nullptr));
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Make;
    // The marker is written under a temporary name and renamed into place. A rename takes over the
    // name of a pipe or a link, but cannot put a file where a folder is.
    bool Replaced; // by the marker when game mode begins; else the log says so
  } Cases[] = {
      {"a pipe", [](const std::string& Path) { ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0); }, true},
      {"a folder", [](const std::string& Path) { ASSERT_EQ(g_mkdir(Path.c_str(), 0755), 0); }, false},
      {"a link to /dev/zero", [](const std::string& Path) { ASSERT_EQ(symlink("/dev/zero", Path.c_str()), 0); }, true},
      {"a link to a plain file",
       [&](const std::string& Path) { ASSERT_EQ(symlink(Plainfile.c_str(), Path.c_str()), 0); }, true},
      {"a dangling link", [](const std::string& Path) { ASSERT_EQ(symlink("/nonexistent", Path.c_str()), 0); }, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state'").c_str()), 0);
    const THeldMarker Marker = Session(":0");
    ASSERT_EQ(g_mkdir_with_parents((Dir + "/state/tarvelin").c_str(), 0700), 0);
    Case.Make(Marker.Path);
    Log.clear();
    TCompositingHold Start = Hold(Marker);
    // Without a handler the alarm signal ends the test program, so a Resume that hangs on a pipe
    // or an endless device shows as a failure and not as a run that never finishes.
    alarm(20);
    EXPECT_FALSE(Start.Resume()) << "not a marker this program writes";
    alarm(0);
    TFakeCommands Settings;
    Start.Take(Settings);
    EXPECT_EQ(Settings.Setting, "false");
    EXPECT_EQ(Plain(Marker.Path), Case.Replaced);
    EXPECT_EQ(Log.empty(), Case.Replaced);
    Start.GiveBack(Settings);
    EXPECT_EQ(Settings.Setting, "true");
    // A marker that took the name is removed with the give-back, and nothing is left. The folder
    // stays, since unlinking it fails.
    EXPECT_EQ(There(Marker.Path), !Case.Replaced);
  }
  gchar* Text = nullptr;
  ASSERT_TRUE(g_file_get_contents(Plainfile.c_str(), &Text, nullptr, nullptr));
  EXPECT_STREQ(Text, "keep\n") << "a link is replaced, never written through";
  g_free(Text);
}

// RemoveMarker does not look at the result of g_unlink, so GiveBack switches compositing on and
// ends the hold even though the file stays. A later start would then find that marker and resume
// once more.
TEST_F(SessionHoldTest, AHealThatCannotDeleteTheMarkerStillGivesCompositingBack)
{
  // A folder nobody may write: the unprivileged user reads the marker but
  // cannot delete it.
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  const THeldMarker Marker = Session(":0");
  const std::string Folder = Dir + "/state/tarvelin";
  ASSERT_EQ(g_mkdir_with_parents(Folder.c_str(), 0755), 0);
  // The mode passed to mkdir is cut down by the umask, so chmod sets it outright. The other user
  // needs the right to pass through each folder on the way.
  ASSERT_EQ(chmod((Dir + "/state").c_str(), 0755), 0);
  // The bare text, as Take leaves it when only compositing is held. Resume reads a marker without
  // record lines as compositing held off.
  ASSERT_TRUE(g_file_set_contents(Marker.Path.c_str(), Marker.Text.c_str(), -1, nullptr));
  // Deleting a file needs write permission on its folder, not on the file, so this blocks the
  // removal while the marker stays readable.
  ASSERT_EQ(chmod(Folder.c_str(), 0555), 0);
  const std::string Healed = AsUnprivileged([&] {
    TFakeCommands Settings;
    Settings.Setting = "false";
    TCompositingHold Start(Marker, nullptr);
    // A text that is neither "true" nor "false", so that a marker not found cannot be mistaken for
    // a setting left off.
    if (!Start.Resume())
      return std::string("not resumed");
    Start.GiveBack(Settings);
    return Settings.Setting;
  });
  EXPECT_EQ(Healed, "true");
  EXPECT_TRUE(Plain(Marker.Path)) << "as root this test shows nothing";
  // Made writable again so that TearDown can delete the marker when the tests do not run as root.
  chmod(Folder.c_str(), 0755);
}

// The user's sessions, each on its display and bus, one state folder for
// all; the probe says which buses still run and notes what it was asked.
class EndedSessionTest : public SessionHoldTest {
protected:
  THeldMarker On(const char* Display, const std::string& Bus) const
  {
    // Display and bus can both be chosen while the state folder is shared, so a test can work out
    // another session's marker path as well as its own.
    return HeldMarkerFor((Dir + "/state").c_str(), Dir + "/home", Display, Bus.c_str(), "");
  }
  // WhileAsked is copied into the probe, so it stays valid after this call returns, for as long as
  // the hold lives. What it refers to must still be there when Resume runs.
  TCompositingHold Start(const char* Display, const std::string& Bus, std::function<void()> WhileAsked = nullptr)
  {
    return TCompositingHold(On(Display, Bus), [this](const std::string& Line) { Log.push_back(Line); },
                            [this, WhileAsked](const std::string& Address) {
                              Asked.push_back(Address);
                              // This runs after TakeOverEnded has read the other marker and before
                              // it tries to claim it, which is where a second start can come in
                              // between.
                              if (WhileAsked)
                                WhileAsked();
                              const auto Known = Buses.find(Address);
                              // An address the test did not list is answered with Unknown. The
                              // hold acts on Ended alone, so such a session's marker is left in
                              // place.
                              return Known == Buses.end() ? TBusState::Unknown : Known->second;
                            });
  }
  // A marker as a session, or an earlier version, left it.
  void Leave(const std::string& Path, const std::string& Text)
  {
    ASSERT_EQ(g_mkdir_with_parents((Dir + "/state/tarvelin").c_str(), 0700), 0);
    ASSERT_TRUE(g_file_set_contents(Path.c_str(), Text.c_str(), -1, nullptr));
  }
  // A plain file's text; a pipe would never end.
  static std::string Read(const std::string& Path)
  {
    gchar* Text = nullptr;
    // Plain has to come first, because opening a pipe to read it would block. "(none)" covers a
    // missing file as well, so texts from before and after can be compared even where there was no
    // marker.
    if (!Plain(Path) || !g_file_get_contents(Path.c_str(), &Text, nullptr, nullptr))
      return "(none)";
    const std::string Result = Text;
    g_free(Text);
    return Result;
  }
  std::map<std::string, TBusState> Buses;
  std::vector<std::string> Asked;
};

// These addresses are only keys for the test's probe, and no bus is contacted. What state each one
// is in comes from Buses, which the tests fill.
const std::string Gone = "unix:path=/run/gone,guid=1";
const std::string Live = "unix:path=/run/live,guid=2";
const std::string Silent = "unix:path=/run/silent,guid=3";
const std::string Ours = "unix:path=/run/ours,guid=4";

TEST_F(EndedSessionTest, AnEndedSessionsMarkerIsHealedByTheNextAndAnyOtherIsLeftAlone)
{
  // Spelled out here and not built by HeldMarkerFor, so that it keeps its form when the current
  // text changes. The address line is what matters: without it TakeOverEnded finds no bus to ask
  // about.
  const std::string LastVersions = "Tarvelin switched compositing off for a game; a start in this session "
                                   "switches it back on.\nDISPLAY=:0\nDBUS_SESSION_BUS_ADDRESS=" + Gone + "\n";
  const std::string Elsewhere = Dir + "/elsewhere";
  // (row, what is left at the other marker's place, the bus it names,
  //  healed by this start, the bus asked about)
  const struct {
    const char* Name;
    std::function<void(const std::string& Path)> Make;
    bool Healed;
    // Empty where the marker is passed over before the probe: only a plain file with a session
    // marker's name and a bus record leads to a question.
    std::vector<std::string> Asks;
  } Cases[] = {
      {"an ended session on the same display", [&](const std::string& P) { Leave(P, On(":0", Gone).Text); }, true,
       {Gone}},
      {"an ended session on another display", [&](const std::string& P) { Leave(P, On(":10", Gone).Text); }, true,
       {Gone}},
      {"the last version's marker of an ended session", [&](const std::string& P) { Leave(P, LastVersions); }, true,
       {Gone}},
      {"a session that still runs", [&](const std::string& P) { Leave(P, On(":10", Live).Text); }, false, {Live}},
      {"a bus that does not answer", [&](const std::string& P) { Leave(P, On(":10", Silent).Text); }, false,
       {Silent}},
      {"a marker that names no bus", [&](const std::string& P) { Leave(P, "Tarvelin switched it off.\n"); }, false,
       {}},
      {"a folder", [&](const std::string& P) { ASSERT_EQ(g_mkdir_with_parents(P.c_str(), 0700), 0); }, false, {}},
      {"a pipe",
       [&](const std::string& P) {
         // Called for the folder it makes. The file itself is dropped at once to free the name for
         // the pipe.
         Leave(P, "");
         g_unlink(P.c_str());
         ASSERT_EQ(mkfifo(P.c_str(), 0600), 0);
       },
       false, {}},
      {"a link to an ended session's marker, never followed",
       [&](const std::string& P) {
         Leave(P, "");
         g_unlink(P.c_str());
         // The link's target is a complete marker of an ended session, so only the refusal to
         // follow links keeps this row from being healed.
         ASSERT_TRUE(g_file_set_contents(Elsewhere.c_str(), On(":0", Gone).Text.c_str(), -1, nullptr));
         ASSERT_EQ(symlink(Elsewhere.c_str(), P.c_str()), 0);
       },
       false, {}},
      {"a marker being written, as GLib names it",
       [&](const std::string& P) { Leave(P + ".Q1W2E3", On(":0", Gone).Text); }, false, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state' '" + Elsewhere + "'").c_str()), 0);
    Buses = {{Gone, TBusState::Ended}, {Live, TBusState::Running}, {Silent, TBusState::Unknown}};
    Asked.clear();
    Log.clear();
    // The other session's own marker path, whatever is left there.
    const std::string Other = On(":0", Gone).Path;
    Case.Make(Other);
    GStatBuf Before;
    const bool Was = g_lstat(Other.c_str(), &Before) == 0;
    // Read before Resume, which deletes a marker it takes over. TakenOver has to return exactly
    // this text.
    const std::string Left = Read(Other);
    TCompositingHold Next = Start(":0", Ours);
    EXPECT_EQ(Next.Resume(), Case.Healed);
    EXPECT_EQ(Asked, Case.Asks);
    EXPECT_EQ(Log, std::vector<std::string>{});
    if (Case.Healed) {
      // Taken over: it is this session's now, and says so, so that no other
      // start takes it again while this one runs.
      EXPECT_FALSE(There(Other));
      // Equal to the bare text, because compositing held alone adds no record lines. The file
      // looks just as if this session's own Take had written it.
      EXPECT_EQ(Read(On(":0", Ours).Path), On(":0", Ours).Text);
      EXPECT_EQ(Next.TakenOver(), std::vector<std::string>{Left});
      TFakeCommands Settings;
      Settings.Setting = "false";
      Next.GiveBack(Settings);
      EXPECT_EQ(Settings.Setting, "true");
      EXPECT_FALSE(There(On(":0", Ours).Path));
      EXPECT_FALSE(Start(":0", Ours).Resume()) << "healed once";
    } else {
      GStatBuf After;
      ASSERT_EQ(g_lstat(Other.c_str(), &After) == 0, Was);
      EXPECT_EQ(After.st_ino, Before.st_ino);
      EXPECT_EQ(Read(Other), Left);
      EXPECT_FALSE(There(On(":0", Ours).Path));
      EXPECT_EQ(Next.TakenOver(), std::vector<std::string>{});
    }
    // Present only in the row with the link. Its text must be unchanged, since neither healing nor
    // cleaning up may reach through the link.
    if (g_file_test(Elsewhere.c_str(), G_FILE_TEST_EXISTS)) {
      EXPECT_EQ(Read(Elsewhere), On(":0", Gone).Text);
    }
  }
}

TEST_F(EndedSessionTest, OfTwoStartsThatFindAnEndedSessionsMarkerOneHealsIt)
{
  const std::string Other = On(":0", Gone).Path;
  const std::string Second = "unix:path=/run/second,guid=5";
  Buses = {{Gone, TBusState::Ended}};
  for (const bool Overlapping : {false, true}) {
    SCOPED_TRACE(Overlapping ? "the second runs while the first asks" : "one after the other");
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state'").c_str()), 0);
    Leave(Other, On(":0", Gone).Text);
    std::optional<bool> SecondHeld;
    // The second start comes whole between the first one's look at the
    // marker and its claim, where a race would let both heal it.
    const auto SecondStart = [&] {
      // Lets the second start run only once. In the overlapping round it runs inside the first
      // one's probe, and the direct call further down does nothing; in the other round that call
      // is the run.
      if (!SecondHeld)
        SecondHeld = Start(":1", Second).Resume();
    };
    TCompositingHold First = Start(":0", Ours, Overlapping ? std::function<void()>(SecondStart) : nullptr);
    // When they overlap, the first start has read the marker and is asking while the second writes
    // its own and deletes the old one. The first then writes its marker too, but its g_unlink
    // fails, so it restores what it held before and removes the file it just made.
    const bool FirstHeld = First.Resume();
    SecondStart();
    EXPECT_NE(FirstHeld, *SecondHeld);
    // Without overlap the first start wins. The second then meets only the first one's marker,
    // whose bus is not in Buses and so is Unknown, and leaves it alone.
    EXPECT_EQ(FirstHeld, !Overlapping);
    // The one that did not take it keeps no marker.
    EXPECT_EQ(There(On(":0", Ours).Path), FirstHeld);
    EXPECT_EQ(There(On(":1", Second).Path), *SecondHeld);
    EXPECT_FALSE(There(Other));
  }
}

TEST_F(EndedSessionTest, AStartThatCanKeepNoMarkerLeavesTheEndedOneForAnother)
{
  const std::string Other = On(":0", Gone).Path;
  Leave(Other, On(":0", Gone).Text);
  Buses = {{Gone, TBusState::Ended}};
  // A folder where this session's marker goes: it cannot be written.
  ASSERT_EQ(g_mkdir(On(":0", Ours).Path.c_str(), 0700), 0);
  // WriteMarker fails on the folder, so g_unlink is not reached: the ended session's marker is
  // deleted only once another stands in for it. Otherwise a crash here would lose the record.
  EXPECT_FALSE(Start(":0", Ours).Resume());
  EXPECT_EQ(Read(Other), On(":0", Gone).Text);
  EXPECT_TRUE(SaysNoMarker(Log));
  // One that can heals it.
  EXPECT_TRUE(Start(":1", Live).Resume());
  EXPECT_FALSE(There(Other));
}

// A dead session may have held notifications too, or only them: whatever
// its marker says is this start's to give back, and what this session
// itself holds stays as it is.
TEST_F(EndedSessionTest, WhatAnEndedSessionHeldIsTakenOverWhole)
{
  const auto Off = TDoNotDisturbWas::Off;
  const auto Unset = TDoNotDisturbWas::Unset;
  const struct {
    const char* Name;
    // Resume loads this record first and then merges the dead session's into it. Compositing is
    // held if either says so, while notifications are taken over only where this session has none:
    // {no, Off} with {yes, Unset} gives {yes, Off}.
    std::optional<THeldRecord> Ours; // this session's own marker, if any
    THeldRecord Theirs;
    bool Compositing;
    std::optional<TDoNotDisturbWas> Notifications;
  } Cases[] = {
      {"compositing and notifications", std::nullopt, {true, Off}, true, Off},
      {"notifications alone", std::nullopt, {false, Unset}, false, Unset},
      {"notifications alone, beside this session's compositing", THeldRecord{true, std::nullopt}, {false, Unset},
       true, Unset},
      {"this session's own do-not-disturb record wins", THeldRecord{false, Off}, {true, Unset}, true, Off},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(system(("rm -rf '" + Dir + "/state'").c_str()), 0);
    Buses = {{Gone, TBusState::Ended}};
    // Case.Ours is the row's record, and Ours on its own is this session's bus address. Without a
    // record no file is left, and the start begins with nothing held.
    if (Case.Ours)
      Leave(On(":0", Ours).Path, On(":0", Ours).Text + HeldRecordLines(*Case.Ours));
    Leave(On(":0", Gone).Path, On(":0", Gone).Text + HeldRecordLines(Case.Theirs));
    TCompositingHold Next = Start(":0", Ours);
    EXPECT_EQ(Next.Resume(), Case.Compositing);
    EXPECT_EQ(Next.MarkedNotifications(), Case.Notifications);
    EXPECT_FALSE(There(On(":0", Gone).Path));
    // A crash from here on still finds all of it.
    const THeldRecord Marked = ReadHeldRecord(Read(On(":0", Ours).Path));
    EXPECT_EQ(Marked.Compositing, Case.Compositing);
    EXPECT_EQ(Marked.Notifications, Case.Notifications);
  }
}

// The real runner stops an off-switch that hangs, after xfconf-query may have
// written the setting.
class TOverrunningOff : public TFakeCommands {
public:
  bool WritesFirst = true;
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    if (CommandLine != CompositingOffCommand)
      return TFakeCommands::Run(CommandLine, Capture);
    if (WritesFirst)
      Setting = "false";
    // The limits cut the sleep off, and that has to reach Take as TCommandStopped. After any other
    // runtime_error Take would remove the marker and hold nothing.
    return ExecCommand("sleep 10", false, TCommandLimits{50, 50});
  }
};

// Take cannot tell whether a stopped command got as far as the setting, so both rows must end
// alike: held and marked. Where the setting was never written, the give-back switches on what is
// on already, which changes nothing.
TEST_F(SessionHoldTest, AnOffSwitchThatWasStoppedStaysHeldSoItIsSwitchedBack)
{
  for (const bool WritesFirst : {true, false}) {
    SCOPED_TRACE(WritesFirst ? "it wrote the setting" : "it did not");
    TOverrunningOff Settings;
    Settings.WritesFirst = WritesFirst;
    TCompositingHold Game = Hold(Session(":0"));
    EXPECT_THROW(Game.Take(Settings), std::runtime_error);
    EXPECT_TRUE(Game.Held());
    EXPECT_TRUE(Plain(Session(":0").Path));
    // A crash now is healed at the next start; else the next give-back heals.
    EXPECT_TRUE(Hold(Session(":0")).Resume());
    Game.GiveBack(Settings);
    EXPECT_EQ(Settings.Setting, "true");
    EXPECT_FALSE(Game.Held());
    EXPECT_FALSE(There(Session(":0").Path));
  }
}

// The marker as game mode's two holds keep it: what a start after a crash
// at each moment would find held.
TEST_F(SessionHoldTest, TheMarkerRecordsNotificationsBesideCompositingUntilBothAreBack)
{
  const THeldMarker Marker = Session(":0");
  // Looks at the marker through a new hold, as the next start would. It has no probe and nothing
  // to move, so it only reads and can be called in the middle of a game. The result has two parts,
  // such as "compositing unset" or "- unset".
  const auto AtStart = [&] {
    TCompositingHold Start = Hold(Marker);
    const bool Compositing = Start.Resume();
    const std::optional<TDoNotDisturbWas> Notifications = Start.MarkedNotifications();
    return std::string(Compositing ? "compositing" : "-") + " "
           + (!Notifications ? "-" : *Notifications == TDoNotDisturbWas::Off ? "off" : "unset");
  };
  for (const bool CompositingFirst : {true, false}) {
    SCOPED_TRACE(CompositingFirst ? "compositing given back first" : "notifications given back first");
    TFakeCommands Settings;
    TCompositingHold Game = Hold(Marker);
    Game.Take(Settings);
    EXPECT_EQ(AtStart(), "compositing -");
    EXPECT_TRUE(Game.MarkNotifications(TDoNotDisturbWas::Unset));
    EXPECT_EQ(AtStart(), "compositing unset");
    if (CompositingFirst) {
      // With notifications still marked, RemoveMarker rewrites the file to say that compositing is
      // no longer held, and does not delete it.
      Game.GiveBack(Settings);
      EXPECT_EQ(AtStart(), "- unset") << "compositing is back, the user's setting stays";
    } else {
      // Compositing is still held, so this rewrites the marker without the notifications line. The
      // file goes with the GiveBack that follows.
      Game.MarkNotifications(std::nullopt);
      EXPECT_EQ(AtStart(), "compositing -");
      Game.GiveBack(Settings);
    }
    // In the second round both holds are already back, and this only unlinks a name that is gone,
    // which still counts as success.
    Game.MarkNotifications(std::nullopt);
    EXPECT_FALSE(There(Marker.Path));
    // The session's lines stay for a person who finds it.
    Game.MarkNotifications(TDoNotDisturbWas::Off);
    gchar* Text = nullptr;
    ASSERT_TRUE(g_file_get_contents(Marker.Path.c_str(), &Text, nullptr, nullptr));
    // "compositing-held=no" has to be written out, because a marker without that line counts as
    // compositing held and the next start would switch it on. Off is recorded as "false", the
    // value do-not-disturb had before.
    EXPECT_EQ(std::string(Text), Marker.Text + "compositing-held=no\ndo-not-disturb-was=false\n");
    g_free(Text);
    Game.MarkNotifications(std::nullopt);
    EXPECT_FALSE(There(Marker.Path));
  }
  EXPECT_EQ(Log, std::vector<std::string>{});
}

// The state folder would lie below a plain file, so both writes fail and both calls return false,
// but the hold warns only once. As compositing is not held, the line is the one about
// notifications.
TEST_F(SessionHoldTest, AMarkerOfNotificationsAloneThatCannotBeWrittenIsSaidSoOnce)
{
  const THeldMarker Marker = Session(":0", "", Dir + "/file/state");
  ASSERT_TRUE(g_file_set_contents((Dir + "/file").c_str(), "", -1, nullptr));
  TCompositingHold Game = Hold(Marker);
  EXPECT_FALSE(Game.MarkNotifications(TDoNotDisturbWas::Off));
  EXPECT_FALSE(Game.MarkNotifications(TDoNotDisturbWas::Off));
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].rfind("Не удалось сохранить отметку об отключённых уведомлениях", 0), 0u) << Log[0];
}

TEST_F(SessionHoldTest, AMarkerThatCannotBeReadStillHoldsCompositingAsOlderOnesDid)
{
  const THeldMarker Marker = Session(":0");
  ASSERT_EQ(g_mkdir_with_parents((Dir + "/state/tarvelin").c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents(Marker.Path.c_str(), "do-not-disturb-was=false\n", -1, nullptr));
  // Mode 0 still lets lstat see a plain file while opening it fails, so ReadMarker returns an
  // empty text and not none. That empty text counts as compositing held, with no word on
  // notifications.
  ASSERT_EQ(chmod(Marker.Path.c_str(), 0), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod((Dir + "/state").c_str(), 0755), 0);
  ASSERT_EQ(chmod((Dir + "/state/tarvelin").c_str(), 0755), 0);
  // Root could open the file in spite of its mode and would read the notifications line in it. Run
  // as another user, the result "compositing" alone shows that the text was not read.
  const std::string Found = AsUnprivileged([&] {
    TCompositingHold Start(Marker, nullptr);
    return std::string(Start.Resume() ? "compositing" : "-") + (Start.MarkedNotifications() ? " notifications" : "");
  });
  EXPECT_EQ(Found, "compositing");
}

} // namespace
