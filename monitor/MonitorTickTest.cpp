/*
 * Drives TGameMode with a fake command runner: a test sets which programs run and which commands
 * fail, runs ticks, and compares the ordered log lines and compositor switches with what it
 * expects. The fixture renews the list of events and the record of calls for each tick, while the
 * runner's settings and game mode itself carry over, so several ticks tell the story of a game. A
 * table of cases also puts a marker file on disk, to check starts after a run that gave nothing
 * back. The later tests make single commands fail or stop, and look at what stays held, what is
 * tried again and what is said.
 */
#include "monitor/MonitorTick.h"
#include "monitor/ProcessName.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace {

// The test framework builds a new fixture for each test, so neither settings nor game mode pass
// from one to the next. Mode is made without a screen and therefore trusts the setting.
class MonitorTickTest : public ::testing::Test {
protected:
  // Runs one tick; returns its log lines and the compositor commands that
  // worked, in the order they happened.
  std::vector<std::string> Tick(const std::vector<std::string>& WatchList)
  {
    std::vector<std::string> Events;
    // The runner keeps this pointer after Tick has returned, when the list is gone. Whoever runs
    // commands outside Tick must first point Timeline at a list of their own or at nullptr, as the
    // tests that call Leave do.
    Runner.Timeline = &Events;
    // Cleared here so that a test that counts calls after a tick counts those of that tick alone.
    Runner.Calls.clear();
    // Log lines go into the same list as the runner's commands, which is what makes their order
    // comparable. When the tick throws, Outcome keeps its earlier value and the events are lost,
    // so a test that needs them after an error passes its own list.
    Outcome = Mode.Tick(WatchList, Runner, [&](const std::string& Line) { Events.push_back("log: " + Line); });
    // Only ps and the reading of the settings have their output captured.
    for (const TFakeCommands::TCall& Call : Runner.Calls)
      EXPECT_EQ(Call.Capture, Call.CommandLine == ProcessListCommand
                                  || (Call.CommandLine.find(" -s ") == std::string::npos
                                      && Call.CommandLine.find(" -r") == std::string::npos))
          << Call.CommandLine;
    return Events;
  }
  bool GameMode() const { return Mode.On(); }
  const TKnownProcesses& Known() const { return Mode.KnownProcesses(); }
  TFakeCommands Runner;
  TGameMode Mode;
  TTickOutcome Outcome = TTickOutcome::Checked;
};

// Holds for glxgears only; tests with other programs spell the line out with the name they expect.
const std::string Activation = "log: Найден процесс glxgears. Активация игрового режима.";
const std::string NoneFound = "log: Не найдено ни одного запущенного процесса из списка...";
const std::string Deactivation = "log: Деактивация игрового режима.";

TEST_F(MonitorTickTest, OneProgramSwitchesGameModeOnAndOff)
{
  const std::vector<std::string> List{"glxgears"};
  Runner.Running = {"bash", "Xorg"};
  EXPECT_TRUE(Tick(List).empty());
  EXPECT_FALSE(GameMode());

  Runner.Running = {"bash", "glxgears", "Xorg"};
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: off", Activation}));
  EXPECT_TRUE(GameMode());
  // Rows count from 1, and the first program found takes the first.
  EXPECT_EQ(Known().Row(1).Name, "glxgears");
  EXPECT_EQ(Known().Row(1).Seen, "1");

  EXPECT_TRUE(Tick(List).empty()) << "still running: nothing to do";
  EXPECT_TRUE(GameMode());

  // Compositing comes back before the two lines say so.
  Runner.Running = {"bash"};
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
  EXPECT_FALSE(GameMode());
  EXPECT_TRUE(Known().Empty());
  // The tick that ends game mode still reports Checked: the watch list has a line, so monitoring
  // goes on.
  EXPECT_EQ(Outcome, TTickOutcome::Checked);
}

// Game mode depends on whether some watched program runs, not on which: alpha, then both, then
// beta alone, then none gives one switch off and one switch on.
TEST_F(MonitorTickTest, TwoProgramsShareOneGameMode)
{
  const std::vector<std::string> List{"alpha", "beta"};
  Runner.Running = {"alpha"};
  EXPECT_EQ(Tick(List), (std::vector<std::string>{
                            "cmd: off", "log: Найден процесс alpha. Активация игрового режима."}));
  Runner.Running = {"alpha", "beta"};
  EXPECT_TRUE(Tick(List).empty()) << "B joins silently";
  Runner.Running = {"beta"};
  EXPECT_TRUE(Tick(List).empty()) << "A leaves silently";
  EXPECT_TRUE(GameMode());
  Runner.Running = {};
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
}

TEST_F(MonitorTickTest, ComparesWholeLinesByteForByte)
{
  Runner.Running = {"steam", "my game:x", "Web Content"};
  // The first four differ from "steam" by case, a trailing space, a leading space and a missing
  // last letter; the last two are tails of "my game:x". A comparison that trims, folds case or
  // looks for a part would match one of them.
  for (const std::vector<std::string>& List :
       {std::vector<std::string>{"Steam"}, {"steam "}, {" steam"}, {"stea"}, {"x"}, {"game:x"}}) {
    EXPECT_TRUE(Tick(List).empty()) << List[0];
    EXPECT_FALSE(GameMode()) << List[0];
  }
  // Two events are the switch and the activation line: spaces and colons inside a name are
  // compared like other bytes.
  EXPECT_EQ(Tick({"my game:x"}).size(), 2u);
  EXPECT_TRUE(GameMode());
}

TEST_F(MonitorTickTest, AnEmptyListLineMatchesNothing)
{
  // A process whose name is empty (a command ending in ':' once cut, or a
  // truncated line) must not make game mode flap.
  Runner.Running = {"", "bash"};
  // Repeated because flapping shows over several ticks: a match in one would be undone in the
  // next.
  for (int I = 0; I < 3; ++I) {
    EXPECT_TRUE(Tick({"", "glxgears", ""}).empty());
    EXPECT_FALSE(GameMode());
  }
}

TEST_F(MonitorTickTest, AnEmptyListStopsMonitoringOutsideGameModeWithoutRunningAnything)
{
  EXPECT_TRUE(Tick({}).empty());
  EXPECT_EQ(Outcome, TTickOutcome::StopMonitoring);
  EXPECT_TRUE(Runner.Calls.empty()) << "ps is not even run";
}

// Game mode over several ticks: what runs before each tick, and what the
// tick logs and switches. Compositing ends as the user had it.
struct TTickStep {
  // An empty list also makes the test expect StopMonitoring for this step instead of Checked.
  std::vector<std::string> List;
  std::vector<std::string> Running;
  std::vector<std::string> Events;
  bool GameModeAfter;
};

// The cases fill this by position, and the fields with defaults come last so that a case about
// compositing alone can leave them out. A case that sets one of them must also write those before
// it.
struct TGameModeCase {
  const char* Name;
  std::string SettingBefore; // "true", "false", "" when never set
  bool StartsHeld;           // a marker left by a run that did not give it back
  std::vector<TTickStep> Steps;
  // Compared once, after the last step: a case that ends with game mode still on expects "false"
  // here.
  std::string SettingAfter;
  // Do-not-disturb alike, and while game mode is on.
  std::string DoNotDisturbBefore = "";
  // With StartsHeld the file is made even when this is empty, and an empty marker counts as
  // compositing held: such cases expect "cmd: on" once no game runs.
  std::string Marker = ""; // what the start's marker says besides the session
  // Expected after each tick that leaves game mode off, those before the first game included.
  std::string DoNotDisturbAfter = "";
  std::string DoNotDisturbInGame = "true";
};

const std::vector<std::string> Gears{"glxgears"};

// On long names: "Qwzgame.bin.x86_64" has 18 bytes and ps shows the first 15, "Qwzgame.bin.x86",
// so that process matches while "Qwzgame.bin.x87" does not. On markers: one that says
// "compositing-held=no" leads to no switch back, "do-not-disturb-was=false" writes false again,
// and "do-not-disturb-was=unset" removes the property, read here as "". A start from a marker does
// not take notifications anew, so the case without flicker expects them untouched in game.
const TGameModeCase GameModeCases[] = {
    {"the user's own off stays off, game mode still shows",
     "false",
     false,
     {{Gears, Gears, {Activation}, true}, {Gears, {}, {NoneFound, Deactivation}, false}},
     "false"},
    {"a setting never made counts as on",
     "",
     false,
     {{Gears, Gears, {"cmd: off", Activation}, true}, {Gears, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true"},
    {"an emptied list ends game mode before monitoring stops, and a new start begins afresh",
     "true",
     false,
     {{Gears, Gears, {"cmd: off", Activation}, true},
      {{}, Gears, {"cmd: on", NoneFound, Deactivation}, false},
      {Gears, Gears, {"cmd: off", Activation}, true}},
     "false"},
    {"the emptied list of a user who keeps compositing off",
     "false",
     false,
     {{Gears, Gears, {Activation}, true}, {{}, Gears, {NoneFound, Deactivation}, false}},
     "false"},
    {"a start that finds the marker while the game still runs does not flicker",
     "false",
     true,
     {{Gears, Gears, {}, true}, {Gears, Gears, {}, true}, {Gears, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true",
     "",
     "",
     "",
     ""},
    {"a start that finds the marker and no game gives compositing back at once",
     "false",
     true,
     {{Gears, {"bash"}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true"},
    {"a start that finds the marker and an empty list",
     "false",
     true,
     {{{}, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true"},
    {"a line longer than ps shows a name matches by the part ps shows",
     "true",
     false,
     {{{"Qwzgame.bin.x86_64"},
       {"Qwzgame.bin.x86"},
       {"cmd: off", "log: Найден процесс Qwzgame.bin.x86. Активация игрового режима."},
       true},
      {{"Qwzgame.bin.x86_64"}, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true"},
    {"lines of up to 15 bytes are compared whole",
     "true",
     false,
     {{{"Qwzgame.bin.x8", "wzgame.bin.x86_"}, {"Qwzgame.bin.x8_", "Qwzgame.bin.x86"}, {}, false},
      {{"Qwzgame.bin.x86"},
       {"Qwzgame.bin.x86"},
       {"cmd: off", "log: Найден процесс Qwzgame.bin.x86. Активация игрового режима."},
       true}},
     "false"},
    {"the header line of ps is no process, whatever the list says",
     "true",
     false,
     {{{ExtractProcessName(PsHeader), "CMD", PsHeader}, {}, {}, false}},
     "true"},
    {"a long line does not match another name of the same first bytes",
     "true",
     false,
     {{{"Qwzgame.bin.x86_64"}, {"Qwzgame.bin.x87", "Qwzgame.bin.x8", "wzgame.bin.x86_"}, {}, false}},
     "true"},
    {"do-not-disturb the user keeps on stays on",
     "true",
     false,
     {{Gears, Gears, {"cmd: off", Activation}, true}, {Gears, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true",
     "true",
     "",
     "true"},
    {"do-not-disturb the user had off goes back off, compositing kept off or not",
     "false",
     false,
     {{Gears, Gears, {Activation}, true}, {Gears, {}, {NoneFound, Deactivation}, false}},
     "false",
     "false",
     "",
     "false"},
    {"a marker of notifications alone gives them back and leaves compositing alone",
     "false",
     true,
     {{Gears, Gears, {}, true}, {Gears, {}, {NoneFound, Deactivation}, false}},
     "false",
     "true",
     "compositing-held=no\ndo-not-disturb-was=false\n",
     "false"},
    {"a marker of both, with lines another version wrote, gives both back",
     "false",
     true,
     {{Gears, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true",
     "true",
     "DISPLAY=:0\nheld-by=4242\ndo-not-disturb-was=unset\n",
     ""},
    {"an older marker says nothing of notifications: they are not touched",
     "false",
     true,
     {{Gears, {}, {"cmd: on", NoneFound, Deactivation}, false}},
     "true",
     "true",
     "Tarvelin switched compositing off for a game.\n",
     "true"},
};

TEST_F(MonitorTickTest, GameModeFollowsTheListAndLeavesCompositingAsTheUserHadIt)
{
  // The cases share one fixture, so each must set anew whatever an earlier one may have changed:
  // game mode, both settings and, in each step, the running programs.
  for (const TGameModeCase& Case : GameModeCases) {
    SCOPED_TRACE(Case.Name);
    // A new directory for each case, so that a marker found in it comes from this case alone.
    gchar* Made = g_dir_make_tmp("tarvelin-tick-XXXXXX", nullptr);
    const std::string Dir = Made;
    g_free(Made);
    const std::string Marker = Dir + "/" + HeldMarkerName;
    if (Case.StartsHeld) {
      ASSERT_TRUE(g_file_set_contents(Marker.c_str(), Case.Marker.c_str(), -1, nullptr));
    }
    // Replacing the whole object drops the table, the holds and the on state of the case before.
    // Resume must follow the writing of the marker, since it reads what an earlier run left.
    Mode = TGameMode(TCompositingHold(Marker));
    Runner.Setting = Case.SettingBefore;
    Runner.DoNotDisturb = Case.DoNotDisturbBefore;
    // As the program starts: the marker puts it in game mode.
    EXPECT_EQ(Mode.Resume(), Case.StartsHeld);
    for (size_t I = 0; I < Case.Steps.size(); ++I) {
      const TTickStep& Step = Case.Steps[I];
      Runner.Running = Step.Running;
      EXPECT_EQ(Tick(Step.List), Step.Events) << "tick " << I + 1;
      EXPECT_EQ(GameMode(), Step.GameModeAfter) << "tick " << I + 1;
      EXPECT_EQ(Outcome, Step.List.empty() ? TTickOutcome::StopMonitoring : TTickOutcome::Checked);
      // Holds because no switch fails in these cases; after a failed switch a program stays in the
      // table with game mode off.
      if (!GameMode()) {
        EXPECT_TRUE(Known().Empty()) << "tick " << I + 1;
      }
      // The marker is there exactly while the program holds compositing
      // off or notifications back.
      EXPECT_EQ(g_file_test(Marker.c_str(), G_FILE_TEST_EXISTS),
                Mode.HoldsCompositing() || Mode.HoldsNotifications())
          << "tick " << I + 1;
      // Checked after each tick and not only at the end, so that a switch made too early or too
      // late shows.
      EXPECT_EQ(Runner.DoNotDisturb, GameMode() ? Case.DoNotDisturbInGame : Case.DoNotDisturbAfter)
          << "tick " << I + 1;
    }
    EXPECT_EQ(Runner.Setting, Case.SettingAfter);
    // Only a case that ends in game mode still has its marker, and the directory can be removed
    // only once it is empty.
    g_unlink(Marker.c_str());
    g_rmdir(Dir.c_str());
  }
}

TEST_F(MonitorTickTest, AFailingOffCommandIsNotRetriedWhileTheProgramRuns)
{
  Runner.Running = {"glxgears"};
  Runner.OffFails = Runner.OnFails = true;
  // The program enters the table although the switch fails. That is what keeps later ticks from
  // trying again, and a user from getting the same error at each check.
  EXPECT_THROW(Tick({"glxgears"}), std::runtime_error);
  EXPECT_FALSE(GameMode());
  EXPECT_EQ(Known().Row(1).Name, "glxgears");
  // Game mode is off, but the game runs: an error now would meet it.
  EXPECT_TRUE(Mode.GameRunning());
  // Known now: later ticks try nothing while it keeps running.
  Runner.OffFails = Runner.OnFails = false;
  EXPECT_TRUE(Tick({"glxgears"}).empty());
  EXPECT_FALSE(GameMode());
  EXPECT_TRUE(Mode.GameRunning());
  // The next new watched program tries again.
  Runner.Running = {"glxgears", "quake"};
  // quake is not in the table yet, so its arrival starts game mode although glxgears has been
  // running all along.
  EXPECT_EQ(Tick({"glxgears", "quake"}).front(), "cmd: off");
  EXPECT_TRUE(GameMode());
  Runner.Running = {};
  // GameRunning needs both game mode off and an empty table to turn false, and this tick brings
  // both.
  Tick({"glxgears", "quake"});
  EXPECT_FALSE(Mode.GameRunning());
}

TEST_F(MonitorTickTest, AFailedSwitchBackIsNotLoggedAndIsRetriedUntilItWorks)
{
  Runner.Running = {"glxgears"};
  Tick({"glxgears"});
  Runner.Running = {};
  Runner.OffFails = Runner.OnFails = true;
  // Two rounds, since the first failure must not use up the retry.
  for (int I = 0; I < 2; ++I) {
    // A list outside the fixture's Tick, because what happened before the throw has to be looked
    // at after it.
    std::vector<std::string> Events;
    Runner.Timeline = &Events;
    EXPECT_THROW(Mode.Tick({"glxgears"}, Runner, [&](const std::string& Line) { Events.push_back("log: " + Line); }),
                 std::runtime_error);
    EXPECT_TRUE(Events.empty()) << "nothing logged for a switch that did not happen";
    EXPECT_TRUE(GameMode()) << "compositing is still off";
  }
  Runner.OffFails = Runner.OnFails = false;
  EXPECT_EQ(Tick({"glxgears"}), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
  EXPECT_FALSE(GameMode());
  EXPECT_TRUE(Tick({"glxgears"}).empty()) << "done once, not again";
}

TEST_F(MonitorTickTest, AGameStartingWhileTheSwitchBackFailsKeepsGameModeOn)
{
  Runner.Running = {"glxgears"};
  Tick({"glxgears"});
  Runner.Running = {};
  Runner.OffFails = Runner.OnFails = true;
  EXPECT_THROW(Tick({"glxgears"}), std::runtime_error);
  // Compositing never came back, so a game starting now needs no switch.
  Runner.OffFails = Runner.OnFails = false;
  Runner.Running = {"glxgears"};
  // Neither a second "cmd: off" nor a second activation line: game mode never ended, so the
  // program only joins it.
  EXPECT_TRUE(Tick({"glxgears"}).empty());
  EXPECT_TRUE(GameMode());
  Runner.Running = {};
  EXPECT_EQ(Tick({"glxgears"}), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
}

TEST_F(MonitorTickTest, AFailingPsChangesNothing)
{
  Runner.Running = {"glxgears"};
  Tick({"glxgears"});
  // A failed listing must not be taken for an empty one, or compositing would come back in the
  // middle of a game and the next tick would switch it off again.
  Runner.PsFails = true;
  EXPECT_THROW(Tick({"glxgears"}), std::runtime_error);
  EXPECT_TRUE(GameMode());
  EXPECT_EQ(Known().Row(1).Name, "glxgears");
  Runner.PsFails = false;
  EXPECT_TRUE(Tick({"glxgears"}).empty()) << "no switch after the failed tick";
  EXPECT_TRUE(GameMode());
}

TEST_F(MonitorTickTest, AListingWithOnlyItsHeaderEndsGameMode)
{
  Runner.Running = {"glxgears"};
  Tick({"glxgears"});
  // Unlike a failing ps, a listing that succeeds and names no process is believed.
  Runner.Running = {};
  EXPECT_EQ(Tick({"glxgears"}), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
}

TEST_F(MonitorTickTest, ANameOnSeveralLinesOrProcessesTakesOneRow)
{
  Runner.Running = {"game", "game", "game"};
  // Two events in all, the switch and one activation line, for three processes and two equal list
  // lines.
  EXPECT_EQ(Tick({"game", "game"}).size(), 2u);
  EXPECT_EQ(Known().Row(1).Name, "game");
  EXPECT_EQ(Known().Row(2).Name, "");
}

TEST_F(MonitorTickTest, AFullTableStillSwitchesGameModeOn)
{
  // A hundred watched programs came while compositing could not be switched
  // off: each failed switch left one more in the table, game mode off.
  std::vector<std::string> List;
  for (int I = 0; I < 100; ++I)
    List.push_back("q" + std::to_string(I));
  Runner.Running = List;
  Runner.OffFails = true;
  // Each throw ends its tick at the first program not yet known: the first at q0, the second at
  // q1, the hundredth at q99, which is why row 100 is checked below.
  for (int I = 0; I < 100; ++I)
    EXPECT_THROW(Tick(List), std::runtime_error);
  Runner.OffFails = false;
  ASSERT_FALSE(GameMode());
  ASSERT_EQ(Known().Row(100).Name, "q99");
  List.push_back("newcomer");
  Runner.Running = List;
  // The newcomer finds no free row but still counts as newly seen, and that is enough to begin
  // game mode.
  EXPECT_EQ(Tick(List), (std::vector<std::string>{
                            "cmd: off", "log: Найден процесс newcomer. Активация игрового режима."}));
  EXPECT_TRUE(GameMode());
  EXPECT_EQ(Known().Row(100).Name, "q99");
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
    EXPECT_NE(Known().Row(Row).Name, "newcomer") << "a full table does not grow";
  // Still not remembered, but the mode is on: nothing more to say.
  EXPECT_TRUE(Tick(List).empty());
}

TEST_F(MonitorTickTest, ProgramsLeavingAFullTableDoNotEndGameModeWhileANewOneRuns)
{
  // The newcomer is seen while the table is still full of programs that
  // have just gone; the emptied table must not switch compositing back on.
  std::vector<std::string> List;
  for (int I = 0; I < 100; ++I)
    List.push_back("q" + std::to_string(I));
  Runner.Running = List;
  // The switch works here, so a single tick takes in all hundred programs.
  Tick(List);
  ASSERT_TRUE(GameMode());
  ASSERT_EQ(Known().Row(100).Name, "q99");
  List.push_back("newcomer");
  Runner.Running = {"newcomer"};
  EXPECT_TRUE(Tick(List).empty()) << "a watched program still runs";
  EXPECT_TRUE(GameMode());
  // The same tick that drops the hundred also remembers the newcomer, so the next one has a row to
  // go by.
  EXPECT_EQ(Known().Row(1).Name, "newcomer");
}

TEST_F(MonitorTickTest, AProgramRemovedFromTheListCountsAsGone)
{
  Runner.Running = {"glxgears"};
  Tick({"glxgears"});
  // glxgears still runs; only the list has changed, and a program is tracked only while a list
  // line matches it.
  EXPECT_EQ(Tick({"other"}), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
  EXPECT_FALSE(GameMode());
}

// An off-switch stopped under way (its time ran out, or the program is on
// its way out) may have written the setting.
class TStoppedOff : public TFakeCommands {
public:
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    if (CommandLine != CompositingOffCommand || !StopsOff)
      return TFakeCommands::Run(CommandLine, Capture);
    // The base class is not called for this command, so the call is recorded here; the test below
    // counts on finding it.
    Calls.push_back({CommandLine, Capture, true});
    // The worse of the two outcomes: the setting is written although the command reports that it
    // was stopped.
    Setting = "false";
    // Game mode must tell this from a plain failure, after which compositing is known to be still
    // on and game mode stays off.
    throw TCommandStopped("Command \"xfconf-query\" was stopped");
  }
  bool StopsOff = true;
};

// Stands outside the fixture because it needs its own runner type.
TEST(GameModeTest, AnOffSwitchStoppedUnderWayKeepsGameModeSoTheGamesEndSwitchesBack)
{
  TStoppedOff Runner;
  TGameMode Mode;
  std::vector<std::string> Log;
  // Unlike the fixture's Tick this clears nothing, so the log and the count of commands cover all
  // the ticks.
  const auto Tick = [&] { return Mode.Tick({"glxgears"}, Runner, [&](const std::string& Line) { Log.push_back(Line); }); };
  Runner.Running = {"glxgears"};
  EXPECT_THROW(Tick(), TCommandStopped);
  EXPECT_TRUE(Mode.On()) << "compositing may be off: game mode goes on";
  EXPECT_TRUE(Mode.HoldsCompositing());
  // From here a second off-switch would go through and be counted, so the count of one shows that
  // none was tried.
  Runner.StopsOff = false;
  EXPECT_NO_THROW(Tick());
  EXPECT_EQ(Runner.Runs(CompositingOffCommand), 1u) << "not switched again while the game runs";
  Runner.Running.clear();
  EXPECT_NO_THROW(Tick());
  EXPECT_EQ(Runner.Setting, "true");
  EXPECT_FALSE(Mode.On());
  // No activation line: the exception ended the first tick before it, and the next one found game
  // mode already on.
  EXPECT_EQ(Log, (std::vector<std::string>{"Не найдено ни одного запущенного процесса из списка...",
                                           "Деактивация игрового режима."}));
}

// The commands of xfce4-notifyd's channel that a tick ran.
size_t NotifydCommands(const TFakeCommands& Runner, bool WritesOnly)
{
  size_t Count = 0;
  // Searching backwards from position 0 tests for a beginning only. Writes are told from reads by
  // their options: " -s " sets a value and " -r" removes the property, while the read command has
  // neither.
  for (const std::string& Command : Runner.CommandLines())
    Count += Command.rfind("xfconf-query -c xfce4-notifyd ", 0) == 0
             && (!WritesOnly || Command.find(" -s ") != std::string::npos || Command.find(" -r") != std::string::npos);
  return Count;
}

TEST_F(MonitorTickTest, NotificationsAreWrittenOnceAsGameModeBeginsAndOnceAsItEnds)
{
  const std::vector<std::string> List{"alpha", "beta"};
  // (what runs, the settings' writes and reads in that tick, do-not-disturb after)
  const struct {
    std::vector<std::string> Running;
    size_t Writes;
    size_t Commands;
    const char* DoNotDisturb;
  } Ticks[] = {
      {{"bash"}, 0, 0, ""},
      {{"alpha"}, 1, 2, "true"}, // read (never set), switched on
      {{"alpha", "beta"}, 0, 0, "true"},
      {{"beta"}, 0, 0, "true"},
      {{"beta"}, 0, 0, "true"},
      {{}, 1, 1, ""},
      {{}, 0, 0, ""},
  };
  // When alpha starts, one read and one switch make two commands. At the end a single removal is
  // enough: that the property was never set was remembered, so it is not read again.
  for (size_t I = 0; I < std::size(Ticks); ++I) {
    Runner.Running = Ticks[I].Running;
    Tick(List);
    EXPECT_EQ(NotifydCommands(Runner, true), Ticks[I].Writes) << "tick " << I + 1;
    EXPECT_EQ(NotifydCommands(Runner, false), Ticks[I].Commands) << "tick " << I + 1;
    EXPECT_EQ(Runner.DoNotDisturb, Ticks[I].DoNotDisturb) << "tick " << I + 1;
  }
}

TEST_F(MonitorTickTest, NotificationsThatCannotBeHeldNeverStopGameModeAndAreSaidOnceARun)
{
  const std::vector<std::string> List{"glxgears"};
  // A plain failure to read counts as never set, so it is the switch-on that follows whose error
  // reaches the log.
  Runner.NotifyFails = true;
  // Two games with the same object: the flag that a warning was given lasts beyond the end of the
  // first.
  for (int Game = 0; Game < 2; ++Game) {
    Runner.Running = List;
    const std::vector<std::string> Began = Tick(List);
    EXPECT_TRUE(GameMode());
    EXPECT_EQ(Runner.Setting, "false") << "compositing is switched all the same";
    // Must stop the test when it fails, since the comparison below takes the first two elements.
    ASSERT_GE(Began.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(Began.begin(), Began.begin() + 2), (std::vector<std::string>{"cmd: off", Activation}));
    if (Game == 0) {
      ASSERT_EQ(Began.size(), 3u);
      EXPECT_EQ(Began[2], "log: Не удалось включить режим \"Не беспокоить\" на время игры: "
                              + std::string(TFakeCommands::CompositorError));
    } else {
      EXPECT_EQ(Began.size(), 2u) << "said once a run";
    }
    Runner.Running.clear();
    // No word about giving back: the hold was never taken, so there is nothing to return.
    EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation}));
    EXPECT_FALSE(GameMode());
  }
}

TEST_F(MonitorTickTest, AGiveBackThatFailsIsSaidAndTriedAgainAtTheWayOut)
{
  const std::vector<std::string> List{"glxgears"};
  Runner.Running = List;
  Tick(List);
  Runner.Running.clear();
  // Set only now, so that the hold was really taken and just its return fails.
  Runner.NotifyFails = true;
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation,
                                                   "log: Не удалось вернуть уведомления после игры, режим \"Не "
                                                   "беспокоить\" остался включён: "
                                                       + std::string(TFakeCommands::CompositorError)}));
  EXPECT_FALSE(GameMode()) << "game mode ends all the same";
  EXPECT_TRUE(Mode.HoldsNotifications());
  EXPECT_EQ(Runner.DoNotDisturb, "true");
  // A check between games tries nothing.
  Tick(List);
  // Game mode is already off, so a check has no end at which to give back; the hold waits for the
  // next end or for Leave.
  EXPECT_EQ(NotifydCommands(Runner, false), 0u);
  Runner.NotifyFails = false;
  Runner.Timeline = nullptr;
  // Game mode is off by now, yet Leave still gives back what is held. The property was never set
  // before the game, so it is removed and reads "" again.
  Mode.Leave(Runner);
  EXPECT_EQ(Runner.DoNotDisturb, "");
  EXPECT_FALSE(Mode.HoldsNotifications());
}

TEST_F(MonitorTickTest, TheWayOutGivesNotificationsBackEvenWhenCompositingCannotComeBack)
{
  Runner.Running = {"glxgears"};
  // Set to off rather than left unset, so that giving back has to write false instead of removing
  // the property.
  Runner.DoNotDisturb = "false";
  Tick({"glxgears"});
  Runner.Timeline = nullptr;
  Runner.OnFails = true;
  // The exception about compositing must not skip the notifications, which the lines below find
  // given back.
  EXPECT_THROW(Mode.Leave(Runner), std::runtime_error);
  EXPECT_TRUE(Mode.HoldsCompositing());
  EXPECT_FALSE(Mode.HoldsNotifications());
  EXPECT_EQ(Runner.DoNotDisturb, "false");
  Runner.OnFails = false;
  // Only compositing is still held, so this second call has just that left to do.
  Mode.Leave(Runner);
  EXPECT_EQ(Runner.Setting, "true");
  // The way out says what it cannot give back.
  Tick({"glxgears"});
  Runner.Timeline = nullptr;
  Runner.NotifyFails = true;
  std::vector<std::string> Said;
  // Without a log the failure would go unsaid: Warn then returns at once, and does not count the
  // warning as given.
  Mode.Leave(Runner, [&](const std::string& Line) { Said.push_back(Line); });
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_EQ(Said[0].rfind("Не удалось вернуть уведомления", 0), 0u) << Said[0];
  // The tick above began a new game mode and switched this on; the failed return leaves it so.
  EXPECT_EQ(Runner.DoNotDisturb, "true");
}

} // namespace
