/*
 * Runs game mode one check at a time against a fake X server and fake commands, and compares what
 * each check did with an expected list. The screen's facts decide whether the compositing setting
 * is switched or left with a note in the log, and the fake's two Follows flags decide whether a
 * switch counts as having worked. Tick gathers commands, log lines and the error of one check into
 * one list, so most tests compare whole lists and an extra or missing event fails them. The last
 * test skips game mode and puts facts straight to CompositingNotOurs.
 */
#include "monitor/MonitorTick.h"
#include "monitor/ScreenFacts.h"
#include "monitor/TickErrors.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The X server as the tick sees it: fixed facts, and a compositing
// selection that follows the setting or not.
class TFakeScreen : public TScreen {
public:
  // Empty plays an X server that cannot be asked.
  std::optional<TCompositorFacts> Facts;
  // The answer to a wait for the selection's release; false plays a compositor that stays on after
  // the switch.
  bool FollowsOff = true;
  bool FollowsOn = true;
  std::optional<TCompositorFacts> Look() override { return Facts; }
  // Answers at once, without waiting. Facts stay as the test set them, so Look goes on reporting a
  // compositor even after a switch off.
  bool AwaitCompositing(bool Composited) override { return Composited ? FollowsOn : FollowsOff; }
};

// The values follow the field order of TCompositorFacts: managed, window manager, composited,
// compositor, and whether those two are the same. Only that last flag and the compositor's name
// tell this screen from PicomBesideXfwm.
const TCompositorFacts XfwmComposites{true, "Xfwm4", true, "xfwm4", true};
const TCompositorFacts XfwmAlone{true, "Xfwm4", false, "", false};
const TCompositorFacts PicomBesideXfwm{true, "Xfwm4", true, "picom", false};
const TCompositorFacts Openbox{true, "Openbox", false, "", false};
const TCompositorFacts NoWindowManager{};

const std::string Game = "glxgears";
const std::string Activation = "log: Найден процесс glxgears. Активация игрового режима.";
const std::string NoneFound = "log: Не найдено ни одного запущенного процесса из списка...";
const std::string Deactivation = "log: Деактивация игрового режима.";
const std::string PicomNote =
    "log: Композитингом здесь управляет picom, а Tarvelin переключает только композитинг xfwm4: он оставлен "
    "как есть.";
const std::string OpenboxNote =
    "log: Окнами здесь управляет Openbox, а не xfwm4: Tarvelin переключает только композитинг xfwm4, он "
    "оставлен как есть.";
const std::string NoXfwmNote = "log: xfwm4 не запущен: Tarvelin переключает только композитинг xfwm4, он оставлен как есть.";
const std::string CompositorOffNote =
    "log: xfwm4 не выполняет композитинг, хотя в его настройках он включён (например, xfwm4 запущен с "
    "--compositor=off): Tarvelin оставляет его как есть.";

using TEvents = std::vector<std::string>;

// What one tick did: its log lines and switches in order, then its error.
TEvents Tick(TGameMode& Mode, TFakeCommands& Runner, TTickErrors& Errors, int& Told)
{
  // Commands reach this list while the check runs, but log lines are added from the report after
  // it returns. So commands come first in every expected list, and the error last.
  TEvents Events;
  Runner.Timeline = &Events;
  try {
    Errors.Run([&] {
      const TTickReport Report = CheckForGames(Mode, {Game}, Runner);
      for (const std::string& Line : Report.LogLines)
        Events.push_back("log: " + Line);
      // The report carries a failure as text; it is thrown here so that Errors can let it through
      // or hold back a repeat.
      if (Report.Error)
        throw std::runtime_error(*Report.Error);
    });
  } catch (const std::runtime_error& Error) {
    // Counts only errors that got out of Errors.Run. A repeat held back there leaves no "error: "
    // line and no count.
    ++Told;
    Events.push_back(std::string("error: ") + Error.what());
  }
  // Runner outlives this call and Events does not stay here, so the pointer must not be left
  // behind.
  Runner.Timeline = nullptr;
  return Events;
}

// A game's start, a check while it runs, its end and a check after, for
// each screen: the switch is made only where xfwm4 composites, and a
// switch the screen does not follow is an error, told once.
TEST(ScreenFactsTest, GameModeSwitchesOnlyWhatTheScreenFollows)
{
  const std::string OffError = std::string("error: ") + StillOnAfterOff;
  const std::string OnError = std::string("error: ") + StillOffAfterOn;
  const struct {
    const char* Name;
    std::optional<TCompositorFacts> Facts;
    std::string Setting;
    bool FollowsOff, FollowsOn;
    // One list for each of the four ticks below, in that order.
    TEvents Start, While, End, After;
    std::string SettingAfter;
    int Told;
  } Cases[] = {
      {"xfwm4 composites", XfwmComposites, "true", true, true,
       {"cmd: off", Activation}, {}, {"cmd: on", NoneFound, Deactivation}, {}, "true", 0},
      {"xfwm4 with the user's compositing off", XfwmAlone, "false", true, true,
       {Activation}, {}, {NoneFound, Deactivation}, {}, "false", 0},
      {"another compositor, xfwm4's off", PicomBesideXfwm, "false", true, true,
       {Activation, PicomNote}, {}, {NoneFound, Deactivation}, {}, "false", 0},
      {"another compositor, xfwm4's setting on", PicomBesideXfwm, "true", true, true,
       {Activation, PicomNote}, {}, {NoneFound, Deactivation}, {}, "true", 0},
      {"another window manager", Openbox, "true", true, true,
       {Activation, OpenboxNote}, {}, {NoneFound, Deactivation}, {}, "true", 0},
      {"no window manager", NoWindowManager, "true", true, true,
       {Activation, NoXfwmNote}, {}, {NoneFound, Deactivation}, {}, "true", 0},
      {"xfwm4 started with its compositor off", XfwmAlone, "true", true, true,
       {Activation, CompositorOffNote}, {}, {NoneFound, Deactivation}, {}, "true", 0},
      // The setting goes back as the user had it; no game mode to end.
      {"the selection stays after off", XfwmComposites, "true", false, true,
       {"cmd: off", "cmd: on", OffError}, {}, {}, {}, "true", 1},
      // Held, and retried each check; the repeat is not told again.
      {"the selection stays away after on", XfwmComposites, "true", true, false,
       {"cmd: off", Activation}, {}, {"cmd: on", OnError}, {"cmd: on"}, "true", 1},
      {"the property was never made", XfwmComposites, "", true, true,
       {"cmd: off", Activation}, {}, {"cmd: on", NoneFound, Deactivation}, {}, "true", 0},
      {"the X server cannot be asked", std::nullopt, "true", true, true,
       {"cmd: off", Activation}, {}, {"cmd: on", NoneFound, Deactivation}, {}, "true", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Shared with the game mode, so a test can change the screen between two ticks through its own
    // pointer.
    const auto Screen = std::make_shared<TFakeScreen>();
    Screen->Facts = Case.Facts;
    Screen->FollowsOff = Case.FollowsOff;
    Screen->FollowsOn = Case.FollowsOn;
    TFakeCommands Runner;
    Runner.Setting = Case.Setting;
    TGameMode Mode(TCompositingHold(), Screen);
    // Fresh for each row: an error already told in one row would otherwise be silent in the next.
    TTickErrors Errors;
    int Told = 0;

    Runner.Running = {"bash", Game};
    EXPECT_EQ(Tick(Mode, Runner, Errors, Told), Case.Start);
    // Where the selection stayed after off, the game is still running here and the list is still
    // empty: the failed switch is not tried again.
    EXPECT_EQ(Tick(Mode, Runner, Errors, Told), Case.While);
    Runner.Running = {"bash"};
    EXPECT_EQ(Tick(Mode, Runner, Errors, Told), Case.End);
    // With FollowsOn false, End gave "cmd: on" and the error; here "cmd: on" comes again without
    // it, so Told stays 1.
    EXPECT_EQ(Tick(Mode, Runner, Errors, Told), Case.After);
    EXPECT_EQ(Runner.Setting, Case.SettingAfter);
    EXPECT_EQ(Told, Case.Told);
    // Only the row with FollowsOn false is still holding after four ticks, although its setting
    // already reads "true": the hold lasts until the screen follows.
    EXPECT_EQ(Mode.HoldsCompositing(), !Case.FollowsOn);
  }
}

// xfwm4 gone by the game's end (the session's window manager replaced):
// the setting is given back, and nothing waits for a compositor that will
// not come.
TEST(ScreenFactsTest, TheSwitchBackWithoutXfwm4IsTheSettingAlone)
{
  const auto Screen = std::make_shared<TFakeScreen>();
  Screen->Facts = XfwmComposites;
  TFakeCommands Runner;
  TGameMode Mode(TCompositingHold(), Screen);
  TTickErrors Errors;
  int Told = 0;
  Runner.Running = {Game};
  EXPECT_EQ(Tick(Mode, Runner, Errors, Told), (TEvents{"cmd: off", Activation}));
  Screen->Facts = NoWindowManager;
  // Makes a wait show itself: if the switch back waited for the selection, the next tick would end
  // in an error instead of NoneFound and Deactivation.
  Screen->FollowsOn = false;
  Runner.Running = {};
  EXPECT_EQ(Tick(Mode, Runner, Errors, Told), (TEvents{"cmd: on", NoneFound, Deactivation}));
  EXPECT_FALSE(Mode.HoldsCompositing());
  EXPECT_EQ(Runner.Setting, "true");
}

// Where the switch would change nothing, the setting is not even written;
// game mode holds notifications all the same.
TEST(ScreenFactsTest, ElsewhereNothingIsWrittenToTheSettings)
{
  for (const TCompositorFacts& Facts : {PicomBesideXfwm, Openbox, NoWindowManager}) {
    const auto Screen = std::make_shared<TFakeScreen>();
    Screen->Facts = Facts;
    TFakeCommands Runner;
    TGameMode Mode(TCompositingHold(), Screen);
    Runner.Running = {Game};
    Mode.Tick({Game}, Runner, [](const std::string&) {});
    EXPECT_EQ(Runner.DoNotDisturb, "true");
    Runner.Running = {};
    Mode.Tick({Game}, Runner, [](const std::string&) {});
    EXPECT_EQ(Runner.DoNotDisturb, "");
    // The only commands allowed are the process list and those on the xfce4-notifyd channel; rfind
    // from position 0 is a prefix test. A command for any other channel fails here.
    for (const std::string& Command : Runner.CommandLines())
      EXPECT_TRUE(Command == ProcessListCommand || Command.rfind("xfconf-query -c xfce4-notifyd ", 0) == 0) << Command;
  }
}

TEST(ScreenFactsTest, NamesWhoComposites)
{
  // The answer plays no part in these rows: it is asked for only when xfwm4 manages the screen and
  // nobody composites.
  const auto SettingOn = [] { return true; };
  const struct {
    const char* Name;
    TCompositorFacts Facts;
    std::string Start; // of the line
  } Cases[] = {
      {"a compositor without a name", {true, "Xfwm4", true, "", false}, "Композитингом здесь управляет другая программа,"},
      {"a window manager that composites", {true, "Mutter", true, "", true}, "Композитингом здесь управляет Mutter,"},
      {"a compositor and no window manager", {false, "", true, "compton", false}, "Композитингом здесь управляет compton,"},
      {"a window manager without a name", {true, "", false, "", false}, "Окнами здесь управляет другой оконный менеджер,"},
  };
  for (const auto& Case : Cases) {
    const std::optional<std::string> Line = CompositingNotOurs(Case.Facts, SettingOn);
    // Stops the whole test when there is no line, since the next check dereferences it.
    ASSERT_TRUE(Line) << Case.Name;
    // Compares the beginning only. Each Start runs up to the comma, so the name must be complete,
    // while the rest of the line may change.
    EXPECT_EQ(Line->rfind(Case.Start, 0), 0u) << Case.Name << ": " << *Line;
  }
}

} // namespace
