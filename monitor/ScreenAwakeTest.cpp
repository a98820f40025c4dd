#include "monitor/MonitorTick.h"
#include "monitor/ScreenAwake.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <stdexcept>

namespace {

// The session's services and the X server as the hold meets them; every
// call lands on one timeline with the tick's commands and log lines.
struct TSession {
  std::map<std::string, std::string> Owners; // service -> unique name; absent: nobody
  std::map<std::string, std::string> Fails;  // service -> what its Inhibit throws
  std::set<std::string> Slow;                // services whose Inhibit is answered after its limit
  std::string UnInhibitFails;                // what UnInhibit throws; "": it does not
  bool BusSilent = false;                    // nobody can say who owns what
  bool Changed = false;
  bool ScreenSaverFails = false;
  uint32_t NextCookie = 1;
  std::map<uint32_t, std::pair<std::string, std::string>> Granted; // cookie -> service, owner: held now
  std::vector<TLateInhibit> Coming, Answered; // granted late: not yet, and told to nobody yet
  std::vector<std::string> Events;

  void Note(const std::string& Event) { Events.push_back(Event); }
  void Own(const std::string& Service, const std::string& Unique)
  {
    // An owner that goes takes what it granted along.
    for (auto Held = Granted.begin(); Held != Granted.end();)
      Held = Held->second.first == Service ? Granted.erase(Held) : std::next(Held);
    if (Unique.empty())
      Owners.erase(Service);
    else
      Owners[Service] = Unique;
    Changed = true;
  }
  // The answers that were late come now.
  void AnswerLate()
  {
    for (const TLateInhibit& Late : Coming)
      Granted[Late.Cookie] = {Late.Service->Name, Late.Owner};
    Answered.insert(Answered.end(), Coming.begin(), Coming.end());
    Coming.clear();
  }
};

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
    const uint32_t Cookie = Session.NextCookie++;
    if (Session.Slow.count(Service.Name) != 0) {
      Session.Coming.push_back({&Service, Owner, Cookie});
      throw std::runtime_error("no answer within 2 s");
    }
    Session.Granted[Cookie] = {Service.Name, Owner};
    return Cookie;
  }
  void UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie) override
  {
    Session.Note(std::string("uninhibit ") + Service.Name + " " + Owner + " " + std::to_string(Cookie));
    if (!Session.UnInhibitFails.empty())
      throw std::runtime_error(Session.UnInhibitFails);
    auto Held = Session.Granted.find(Cookie);
    if (Held != Session.Granted.end() && Held->second == std::make_pair(std::string(Service.Name), Owner))
      Session.Granted.erase(Held);
  }
  bool OwnersChanged() override
  {
    const bool Was = Session.Changed;
    Session.Changed = false;
    return Was;
  }
  std::vector<TLateInhibit> LateInhibits() override { return std::exchange(Session.Answered, {}); }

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

// Which service holds, in the order they are asked; what the log says; and
// what the end gives back, answers that come after it included.
TEST_F(ScreenAwakeTest, TheFirstServiceWithAnOwnerHolds)
{
  struct TRow {
    const char* Name;
    std::map<std::string, std::string> Owners;
    std::map<std::string, std::string> Fails;
    std::set<std::string> Slow;
    bool BusSilent;
    const std::string* Holder; // nullptr: none
    std::vector<std::string> Log;
    std::vector<std::string> Released; // the end, and the check after it
  };
  const std::string Late = ": no answer within 2 s";
  const std::vector<TRow> Rows = {
      {"no service at all: only the X server's", {}, {}, {}, false, nullptr, {}, {"x: resume"}},
      {"the power manager alone", {{Power, ":1.5"}}, {}, {}, false, &Power, {},
       {"x: resume", "uninhibit " + Power + " :1.5 1"}},
      {"xfce4-screensaver alone", {{Xfce, ":1.6"}}, {}, {}, false, &Xfce, {},
       {"x: resume", "uninhibit " + Xfce + " :1.6 1"}},
      {"another screensaver alone", {{Freedesktop, ":1.7"}}, {}, {}, false, &Freedesktop, {},
       {"x: resume", "uninhibit " + Freedesktop + " :1.7 1"}},
      {"all three: the power manager", {{Power, ":1.5"}, {Xfce, ":1.6"}, {Freedesktop, ":1.7"}}, {}, {}, false, &Power,
       {}, {"x: resume", "uninhibit " + Power + " :1.5 1"}},
      {"a power manager that errors gives way to the next",
       {{Power, ":1.5"}, {Freedesktop, ":1.7"}},
       {{Power, "Access denied"}},
       {},
       false,
       &Freedesktop,
       {BusFailure + Power + ": Access denied"},
       {"x: resume", "uninhibit " + Freedesktop + " :1.7 1"}},
      {"the only service errors", {{Xfce, ":1.6"}}, {{Xfce, "Access denied"}}, {}, false, nullptr,
       {BusFailure + Xfce + ": Access denied"}, {"x: resume"}},
      {"the only service never answers", {{Power, ":1.5"}}, {{Power, "Timeout was reached"}}, {}, false, nullptr,
       {BusFailure + Power + ": Timeout was reached"}, {"x: resume"}},
      {"the bus cannot say who owns what", {{Power, ":1.5"}}, {}, {}, true, nullptr,
       {BusFailure + Power + ": Timeout was reached"}, {"x: resume"}},
      {"the only service answers after the game: given back then", {{Power, ":1.5"}}, {}, {Power}, false, nullptr,
       {BusFailure + Power + Late}, {"x: resume", "uninhibit " + Power + " :1.5 1"}},
      {"a power manager that answers late gives way to the next, and its answer goes back",
       {{Power, ":1.5"}, {Xfce, ":1.6"}},
       {},
       {Power},
       false,
       &Xfce,
       {BusFailure + Power + Late},
       {"x: resume", "uninhibit " + Xfce + " :1.6 2", "uninhibit " + Power + " :1.5 1"}},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    S = TSession();
    S.Owners = Row.Owners;
    S.Fails = Row.Fails;
    S.Slow = Row.Slow;
    S.BusSilent = Row.BusSilent;
    TScreenAwake Awake = MakeAwake();
    Awake.Keep(Log());
    EXPECT_EQ(Awake.Holder() ? std::string(Awake.Holder()->Name) : "", Row.Holder ? *Row.Holder : "");
    std::vector<std::string> Said;
    for (const std::string& Event : Calls())
      if (Event.rfind("log: ", 0) == 0)
        Said.push_back(Event);
    EXPECT_EQ(Said, Row.Log);
    Awake.Release(Log());
    S.AnswerLate();
    Awake.Settle(Log());
    EXPECT_EQ(Calls(), Row.Released);
    EXPECT_TRUE(S.Granted.empty()) << "nothing held at the end";
  }
}

TEST_F(ScreenAwakeTest, OneInhibitASpanGivenBackOnceAndNoCallsWhileNothingChanges)
{
  S.Owners = {{Power, ":1.5"}, {Xfce, ":1.6"}};
  TScreenAwake Awake = MakeAwake();
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "nothing held, nothing given back";

  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.5"}));
  for (int Check = 0; Check < 3; ++Check)
    Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty()) << "checks in a game mode that does not change send nothing";

  // Another service comes and goes: the holder stays, one question.
  S.Own(Freedesktop, ":1.9");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power}));

  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 1"}));
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "given back once";
  EXPECT_FALSE(Awake.Kept());

  // The next span holds afresh, whatever changed in between, and that
  // change is no news to its next check.
  S.Own(Power, ":1.10");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.10"}));
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ScreenAwakeTest, AHolderThatLeavesIsReplacedAtTheNextCheck)
{
  S.Owners = {{Power, ":1.5"}};
  TScreenAwake Awake = MakeAwake();
  Awake.Keep(Log());
  Calls();

  // It leaves: nobody else serves, so nothing is held. What it held is
  // given back all the same, in case it runs on without the name.
  S.Own(Power, "");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "uninhibit " + Power + " :1.5 1", "owner? " + Power,
                                                "owner? " + Xfce, "owner? " + Freedesktop}));
  EXPECT_EQ(Awake.Holder(), nullptr);
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty());

  // It comes back under a new name: asked again.
  S.Own(Power, ":1.8");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.8"}));

  // It goes and the next in order is there.
  S.Own(Xfce, ":1.9");
  S.Own(Power, "");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "uninhibit " + Power + " :1.8 2", "owner? " + Power,
                                                "owner? " + Xfce, "inhibit " + Xfce + " :1.9"}));

  // A holder replaced before the end is sent its cookie: where it has left,
  // the bus says so, and that is no failure.
  S.Own(Xfce, ":1.11");
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Xfce + " :1.9 3"}));
  EXPECT_TRUE(S.Granted.empty());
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
  Awake.Release(Log());
  EXPECT_TRUE(Calls().empty()) << "nothing was held";

  // The next game: the same failures, said no more.
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.5", "owner? " + Xfce,
                                                "owner? " + Freedesktop}));
  // A service that errored is asked again when it comes back.
  S.Fails.clear();
  S.Own(Power, ":1.6");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.6"}));

  // Giving back that fails is said as such, once a run too.
  S.UnInhibitFails = "Access denied";
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "uninhibit " + Power + " :1.6 1",
                         "log: Не удалось вернуть заставку и отключение экрана после игры: " + Power + ": Access denied"}));
  Awake.Keep(Log());
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power, "inhibit " + Power + " :1.6",
                                                "uninhibit " + Power + " :1.6 2"}));
}

// However late an answer comes, and whatever question in between fails,
// every inhibit granted is given back and no two are kept.
TEST_F(ScreenAwakeTest, AnInhibitGrantedLateIsKeptWhileTheGameRunsAndGivenBackOtherwise)
{
  S.Owners = {{Power, ":1.5"}};
  S.Slow = {Power};
  TScreenAwake Awake = MakeAwake();
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: suspend", "owner? " + Power, "inhibit " + Power + " :1.5",
                                                BusFailure + Power + ": no answer within 2 s", "owner? " + Xfce,
                                                "owner? " + Freedesktop}));
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty()) << "no second question while the first is on its way";

  // Granted while the game runs: kept, and the only one.
  S.AnswerLate();
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty());
  ASSERT_NE(Awake.Holder(), nullptr);
  EXPECT_EQ(Awake.Holder()->Name, Power);
  S.Own(Freedesktop, ":1.9");
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power}));
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 1"}));
  EXPECT_TRUE(S.Granted.empty());

  // Asked in one game, granted after it: the next game's first check gives
  // that one back before it asks afresh.
  Awake.Keep(Log());
  Awake.Release(Log());
  Calls();
  S.AnswerLate();
  S.Slow.clear();
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"uninhibit " + Power + " :1.5 2", "x: suspend", "owner? " + Power,
                                                "inhibit " + Power + " :1.5"}));
  Awake.Release(Log());
  EXPECT_TRUE(S.Granted.empty());
}

TEST_F(ScreenAwakeTest, TheHolderIsKeptWhileTheBusCannotSayWhoOwnsItsService)
{
  S.Owners = {{Power, ":1.5"}};
  TScreenAwake Awake = MakeAwake();
  Awake.Keep(Log());
  Calls();

  // An owner changes, and the question about the holder goes unanswered:
  // the holder keeps its cookie, nothing more is taken, and the question
  // is asked again at the next check.
  S.Own(Xfce, ":1.6");
  S.BusSilent = true;
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power}));
  ASSERT_NE(Awake.Holder(), nullptr);
  EXPECT_EQ(Awake.Holder()->Name, Power);
  S.BusSilent = false;
  Awake.Keep(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"owner? " + Power}));
  Awake.Keep(Log());
  EXPECT_TRUE(Calls().empty());

  // Unanswered at the end too: given back all the same.
  S.Own(Freedesktop, ":1.7");
  S.BusSilent = true;
  Awake.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 1"}));
  EXPECT_TRUE(S.Granted.empty());
}

TEST_F(ScreenAwakeTest, AMovedHoldIsGivenBackOnceByItsNewOwner)
{
  S.Owners = {{Power, ":1.5"}};
  std::optional<TScreenAwake> From(MakeAwake());
  From->Keep(Log());
  Calls();
  TScreenAwake To(std::move(*From));
  From.reset();
  EXPECT_TRUE(Calls().empty()) << "the moved-from one gives nothing back";
  EXPECT_TRUE(To.Kept());
  To.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 1"}));

  // And by assignment.
  To.Keep(Log());
  TScreenAwake Other = MakeAwake();
  Other = std::move(To);
  Calls();
  To = TScreenAwake();
  EXPECT_TRUE(Calls().empty());
  Other.Release(Log());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"x: resume", "uninhibit " + Power + " :1.5 2"}));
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

TEST_F(GameModeAwakeTest, AnInhibitGrantedAfterTheGameIsGivenBackByTheNextCheck)
{
  Mode = TGameMode(TCompositingHold(), nullptr, MakeAwake());
  S.Slow = {Power};
  const std::vector<std::string> List{"glxgears"};
  Runner.Running = {"glxgears"};
  EXPECT_EQ(Tick(List), Join({"cmd: off", Activation}, Join(Held, {BusFailure + Power + ": no answer within 2 s",
                                                                   "owner? " + Xfce, "owner? " + Freedesktop})));
  Runner.Running = {};
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"cmd: on", NoneFound, Deactivation, "x: resume"}));
  S.AnswerLate();
  EXPECT_EQ(Tick(List), (std::vector<std::string>{"uninhibit " + Power + " :1.5 1"}));
  EXPECT_TRUE(Tick(List).empty());
  EXPECT_TRUE(S.Granted.empty());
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
