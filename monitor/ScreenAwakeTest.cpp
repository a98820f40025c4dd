/*
 * Runs the screen hold against a fake session bus and a fake X server screensaver, first on its
 * own and then through game mode. Both fakes write what they are asked into the Events list of one
 * TSession, where log lines and the runner's commands land too, so a single comparison checks
 * which calls went out and in what order. Tests change the session through its fields or Own, run
 * a check, then take the new events with Calls, which empties the list. The session belongs to the
 * fixture and has to outlive the holds, since the fakes refer to it and a hold's destructor may
 * still call them.
 */
#include "monitor/MonitorTick.h"
#include "monitor/ScreenAwake.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <stdexcept>

namespace {

// The session's services and the X server as the hold meets them; every
// call lands on one timeline with the tick's commands and log lines.
struct TSession {
  std::map<std::string, std::string> Owners; // service -> unique name; absent: nobody
  std::map<std::string, std::string> Fails;  // service -> what its Inhibit throws
  bool BusSilent = false;                    // nobody can say who owns what
  // Raised by Own and lowered by OwnersChanged. Filling Owners directly leaves it false, so a test
  // can set up its starting services without announcing a change.
  bool Changed = false;
  bool ScreenSaverFails = false;
  // A cookie is used up only by an inhibit that succeeds, so its number also counts the inhibits
  // granted in this session.
  uint32_t NextCookie = 1;
  std::vector<std::string> Events;

  void Note(const std::string& Event) { Events.push_back(Event); }
  void Own(const std::string& Service, const std::string& Unique)
  {
    // Owner reports a service missing from the map as "", so leaving is an erased entry.
    if (Unique.empty())
      Owners.erase(Service);
    else
      Owners[Service] = Unique;
    Changed = true;
  }
};

// Records each outgoing question before it can fail, so a call that throws still shows on the
// timeline. OwnersChanged records nothing because it stands for reading what has already arrived.
class TFakeBus : public TAwakeBus {
public:
  explicit TFakeBus(TSession& Session) : Session(Session) {}
  std::string Owner(const TAwakeService& Service) override
  {
    Session.Note(std::string("owner? ") + Service.Name);
    if (Session.BusSilent)
      throw std::runtime_error("Timeout was reached");
    auto Found = Session.Owners.find(Service.Name);
    return Found == Session.Owners.end() ? "" : Found->second;
  }
  uint32_t Inhibit(const TAwakeService& Service, const std::string& Owner) override
  {
    Session.Note(std::string("inhibit ") + Service.Name + " " + Owner);
    auto Failure = Session.Fails.find(Service.Name);
    if (Failure != Session.Fails.end())
      throw std::runtime_error(Failure->second);
    return Session.NextCookie++;
  }
  void UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie) override
  {
    Session.Note(std::string("uninhibit ") + Service.Name + " " + Owner + " " + std::to_string(Cookie));
  }
  bool OwnersChanged() override
  {
    // Reading clears the flag, and several changes before one check merge into a single true. Two
    // Own calls in a row therefore cause one round of questions.
    const bool Was = Session.Changed;
    Session.Changed = false;
    return Was;
  }

private:
  TSession& Session;
};

class TFakeScreenSaver : public TScreenSaverSuspension {
public:
  explicit TFakeScreenSaver(TSession& Session) : Session(Session) {}
  void Suspend() override
  {
    // Unlike the bus calls, a failed suspend throws before it is noted: the timeline shows "x:
    // suspend" only when the suspension took hold.
    if (Session.ScreenSaverFails)
      throw std::runtime_error("the X server has no MIT-SCREEN-SAVER extension");
    Session.Note("x: suspend");
  }
  void Resume() noexcept override { Session.Note("x: resume"); }

private:
  TSession& Session;
};

const std::string Power = "org.freedesktop.PowerManagement";
const std::string Xfce = "org.xfce.ScreenSaver";
const std::string Freedesktop = "org.freedesktop.ScreenSaver";
const std::string BusFailure = "log: Не удалось запретить заставку и отключение экрана на время игры: ";

class ScreenAwakeTest : public ::testing::Test {
protected:
  TScreenAwake MakeAwake() { return TScreenAwake(std::make_unique<TFakeBus>(S), std::make_unique<TFakeScreenSaver>(S)); }
  // The calls and log lines since the last look.
  std::vector<std::string> Calls()
  {
    // Swapping empties the list but leaves S.Events itself where it is. GameModeAwakeTest depends
    // on that, since its runner keeps a pointer to it.
    std::vector<std::string> Seen;
    Seen.swap(S.Events);
    return Seen;
  }
  TLogSink Log()
  {
    return [this](const std::string& Line) { S.Note("log: " + Line); };
  }
  TSession S;
};

// Which service holds, in the order they are asked; what the log says.
TEST_F(ScreenAwakeTest, TheFirstServiceWithAnOwnerHolds)
{
  struct TRow {
    const char* Name;
    std::map<std::string, std::string> Owners;
    std::map<std::string, std::string> Fails;
    bool BusSilent;
    const std::string* Holder; // nullptr: none
    std::vector<std::string> Log;
  };
  const std::vector<TRow> Rows = {
      {"no service at all: only the X server's", {}, {}, false, nullptr, {}},
      {"the power manager alone", {{Power, ":1.5"}}, {}, false, &Power, {}},
      {"xfce4-screensaver alone", {{Xfce, ":1.6"}}, {}, false, &Xfce, {}},
      {"another screensaver alone", {{Freedesktop, ":1.7"}}, {}, false, &Freedesktop, {}},
      {"all three: the power manager", {{Power, ":1.5"}, {Xfce, ":1.6"}, {Freedesktop, ":1.7"}}, {}, false, &Power, {}},
      {"a power manager that errors gives way to the next",
       {{Power, ":1.5"}, {Freedesktop, ":1.7"}},
       {{Power, "Access denied"}},
       false,
       &Freedesktop,
       {BusFailure + Power + ": Access denied"}},
      {"the only service errors", {{Xfce, ":1.6"}}, {{Xfce, "Access denied"}}, false, nullptr,
       {BusFailure + Xfce + ": Access denied"}},
      {"the only service never answers", {{Power, ":1.5"}}, {{Power, "Timeout was reached"}}, false, nullptr,
       {BusFailure + Power + ": Timeout was reached"}},
      {"the bus cannot say who owns what", {{Power, ":1.5"}}, {}, true, nullptr,
       {BusFailure + Power + ": Timeout was reached"}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // The session is assigned in place, before this row's hold is made, so cookies start at 1
    // again. The previous row's hold is already destroyed and cannot write here.
    S = TSession();
    S.Owners = Row.Owners;
    S.Fails = Row.Fails;
    S.BusSilent = Row.BusSilent;
    TScreenAwake Awake = MakeAwake();
    Awake.Keep(Log());
    EXPECT_EQ(Awake.Holder() ? std::string(Awake.Holder()->Name) : "", Row.Holder ? *Row.Holder : "");
    // Just the log lines are compared here. With a silent bus all three owner questions throw, yet
    // one line is expected, naming the power manager, because the hold warns about the bus once.
    std::vector<std::string> Said;
    for (const std::string& Event : Calls())
      if (Event.rfind("log: ", 0) == 0)
        Said.push_back(Event);
    EXPECT_EQ(Said, Row.Log);
    Awake.Release(Log());
    const std::vector<std::string> Released = Calls();
    EXPECT_EQ(Released.front(), "x: resume");
    // No owner changed since Keep, so the release asks nothing first: resume and uninhibit make
    // two events, resume alone makes one when no service holds.
    EXPECT_EQ(Released.size(), Row.Holder ? 2u : 1u);
    if (Row.Holder) {
      // The cookie is 1 even where the power manager was refused first: that failed inhibit took
      // no number.
      EXPECT_EQ(Released.back(), "uninhibit " + *Row.Holder + " " + Row.Owners.at(*Row.Holder) + " 1");
    }
  }
}

TEST_F(ScreenAwakeTest, OneInhibitASpanGivenBackOnceAndNoCallsWhileNothingChanges)
{
  S.Owners = {{Power, ":1.5"}, {Xfce, ":1.6"}};
  TScreenAwake Awake = MakeAwake();
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "nothing held, nothing given back";

  Awake.Keep(Log());
  // The search ends at the first owner, so the screensaver service at :1.6 is never asked.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.5"}));
  for (int Check = 0; Check < 3; ++Check)
    Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty()) << "checks in a game mode that does not change send nothing";

  // Another service comes and goes: the holder stays, one question.
  S.Own(Freedesktop, ":1.9");
  // The change makes the hold ask whether :1.5 still owns the power manager. It does, so the
  // search through the services is not repeated and the cookie stays valid.
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power}));

  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 1"}));
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "given back once";
  EXPECT_FALSE(Awake.Kept());

  // The next span holds afresh, whatever changed in between.
  S.Own(Power, ":1.10");
  // The first Keep of a span reads and drops the pending change before asking the services.
  // Otherwise the following check would find it and send a needless owner question.
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.10"}));
}

TEST_F(ScreenAwakeTest, AHolderThatLeavesIsReplacedAtTheNextCheck)
{
  S.Owners = {{Power, ":1.5"}};
  TScreenAwake Awake = MakeAwake();
  Awake.Keep(Log());
  // Drops the events of the first hold so that the next comparison starts from an empty list.
  Calls();

  // It leaves: nobody else serves, so nothing is held.
  S.Own(Power, "");
  Awake.Keep(Log());
  // The power manager is asked about twice: once to see whether the holder stayed, and once more
  // as the search starts again from the top of the order.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "owner? " + Power, "owner? " + Xfce,
                                                "owner? " + Freedesktop}));
  EXPECT_EQ(Awake.Holder(), nullptr);
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty());

  // It comes back under a new name: asked again.
  S.Own(Power, ":1.8");
  Awake.Keep(Log());
  // With no holder left there is nobody to verify, so a single question precedes the inhibit.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.8"}));

  // It goes and the next in order is there.
  S.Own(Xfce, ":1.9");
  S.Own(Power, "");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "owner? " + Power, "owner? " + Xfce,
                                                "inhibit " + Xfce + " :1.9"}));

  // A holder that left before the end took its inhibit along: nothing to give back.
  S.Own(Xfce, ":1.11");
  // The owner is now :1.11 while the inhibit was granted by :1.9. The names differ, so the old
  // cookie is not sent to the new owner.
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "owner? " + Xfce}));
}

TEST_F(ScreenAwakeTest, FailuresAreLoggedOncePerRunAndNeverStopTheHold)
{
  S.Owners = {{Power, ":1.5"}};
  S.Fails = {{Power, "Timeout was reached"}};
  S.ScreenSaverFails = true;
  TScreenAwake Awake = MakeAwake();
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "log: Не удалось приостановить заставку X-сервера: the X server has no MIT-SCREEN-SAVER extension",
                         "owner? " + Power, "inhibit " + Power + " :1.5", BusFailure + Power + ": Timeout was reached",
                         "owner? " + Xfce, "owner? " + Freedesktop}));
  EXPECT_TRUE(Awake.Kept());
  // The suspension threw and no service granted an inhibit, so neither a resume nor an uninhibit
  // is due, although the hold was active.
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "nothing was held";

  // The next game: the same failures, said no more.
  Awake.Keep(Log());
  // Both warning flags belong to the hold and survive Release, which is why the second span
  // repeats the calls without the log lines.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.5", "owner? " + Xfce,
                                                "owner? " + Freedesktop}));
  // A service that errored is asked again when it comes back.
  S.Fails.clear();
  S.Own(Power, ":1.6");
  // Game mode is still on but holds no inhibit, so the owner change alone is enough to start a new
  // search.
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.6"}));
}

// Through game mode: held from the first check that finds it on, a game
// mode resumed at start included, and given back wherever it ends.
class GameModeAwakeTest : public ScreenAwakeTest {
protected:
  void SetUp() override
  {
    // The runner's commands go to the same list as the bus calls and log lines, which lets the
    // tests check their order against each other.
    Runner.Timeline = &S.Events;
    S.Owners = {{Power, ":1.5"}};
  }
  std::vector<std::string> Tick(const std::vector<std::string>& List)
  {
    Mode.Tick(List, Runner, Log());
    return Calls();
  }
  TFakeCommands Runner;
  // Destroyed before S, which sits in the base fixture, so a hold still active at the end of a
  // test can write its release there.
  TGameMode Mode;
};

const std::string Activation = "log: Найден процесс glxgears. Активация игрового режима.";
const std::string NoneFound = "log: Не найдено ни одного запущенного процесса из списка...";
const std::string Deactivation = "log: Деактивация игрового режима.";
const std::vector<std::string> Held{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.5"};
// Fits the first span of a session only, because of cookie 1. Later spans spell out their own
// cookies, 2 and 3.
const std::vector<std::string> Given{"x: resume", "uninhibit " + Power + " :1.5 1"};

std::vector<std::string> Join(std::vector<std::string> A, const std::vector<std::string>& B)
{
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST_F(GameModeAwakeTest, GamesBeginAndEndTheHold)
{
  Mode = TGameMode(TCompositingHold(), nullptr, MakeAwake());
  const std::vector<std::string> List{"glxgears", "quake"};
  Runner.Running = {"bash"};
  EXPECT_TRUE(Tick(List).empty());
  Runner.Running = {"glxgears"};
  // The hold comes last, after compositing is switched off and the activation is logged. The end
  // keeps the same order: switch back, log, release.
  EXPECT_EQ(Tick(List), Join({"cmd: off", Activation}, Held));
  Runner.Running = {"glxgears", "quake"};
  EXPECT_TRUE(Tick(List).empty()) << "a second game adds nothing";
  Runner.Running = {"quake"};
  EXPECT_TRUE(Tick(List).empty());
  Runner.Running = {};
  EXPECT_EQ(Tick(List), Join({"cmd: on", NoneFound, Deactivation}, Given));

  // A switch back that fails keeps game mode on, and the hold with it.
  Runner.Running = {"glxgears"};
  Tick(List);
  Runner.Running = {};
  Runner.OnFails = true;
  // The failing switch throws out of the tick before the release is reached, so the screen stays
  // held and the next tick can try the whole ending again.
  EXPECT_THROW(Mode.Tick(List, Runner, Log()), std::runtime_error);
  EXPECT_TRUE(Calls().empty());
  Runner.OnFails = false;
  EXPECT_EQ(Tick(List), Join({"cmd: on", NoneFound, Deactivation}, {"x: resume", "uninhibit " + Power + " :1.5 2"}));

  // An emptied list ends game mode, and the hold, before monitoring stops.
  Runner.Running = {"glxgears"};
  Tick(List);
  // The game is still running here; it is the empty list that ends game mode. This is the third
  // inhibit of the session, hence cookie 3.
  EXPECT_EQ(Tick({}), Join({"cmd: on", NoneFound, Deactivation}, {"x: resume", "uninhibit " + Power + " :1.5 3"}));
}

TEST_F(GameModeAwakeTest, AGameModeResumedAtStartIsHeldAtTheFirstCheckAndTheWayOutGivesItBack)
{
  gchar* Dir = g_dir_make_tmp("awake-XXXXXX", nullptr);
  const std::string Marker = std::string(Dir) + "/marker";
  ASSERT_TRUE(g_file_set_contents(Marker.c_str(), "", 0, nullptr));
  // The marker file exists before the hold is built on it, and the setting reads "false": together
  // they present a game mode left on by an earlier run, which Resume picks up.
  Mode = TGameMode(TCompositingHold(Marker), nullptr, MakeAwake());
  Runner.Setting = "false";
  ASSERT_TRUE(Mode.Resume());
  EXPECT_TRUE(Calls().empty()) << "nothing is asked at start, before the first check";
  Runner.Running = {"glxgears"};
  // Game mode is already on, so this tick shows neither "cmd: off" nor an activation line, just
  // the screen being held.
  EXPECT_EQ(Tick({"glxgears"}), Held);
  EXPECT_TRUE(Tick({"glxgears"}).empty());

  Mode.Leave(Runner);
  // On the way out the screen is released before compositing is switched back, the reverse of the
  // order when a game ends.
  EXPECT_EQ(Calls(), Join(Given, {"cmd: on"})) << "the way out";
  Mode.Leave(Runner);
  EXPECT_TRUE(Calls().empty());
  // The directory has to be empty before g_rmdir can remove it, so the marker goes first.
  g_unlink(Marker.c_str());
  g_rmdir(Dir);
  g_free(Dir);
}

} // namespace
