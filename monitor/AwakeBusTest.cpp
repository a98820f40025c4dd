// The inhibit on the session bus, against stand-ins for the three services
// on a private bus of the test's own.
#include "monitor/AwakeBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

GDBusConnection* Bus()
{
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

GVariant* Call(const std::string& Service, const char* Method)
{
  GError* Error = nullptr;
  GVariant* Reply = g_dbus_connection_call_sync(Bus(), Service.c_str(), "/org/tarvelin/StandIn", "org.tarvelin.StandIn",
                                                Method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &Error);
  EXPECT_NE(Reply, nullptr) << Service << ": " << (Error ? Error->message : "");
  g_clear_error(&Error);
  return Reply;
}

struct TInhibit {
  uint32_t Cookie;
  std::string Caller;
  uint32_t Pid;
  std::string Application;
  std::string Reason;
};

// The inhibits the stand-in for Service holds now.
std::vector<TInhibit> Held(const std::string& Service)
{
  std::vector<TInhibit> Found;
  GVariant* Reply = Call(Service, "Held");
  if (!Reply)
    return Found;
  GVariantIter* Rows = nullptr;
  g_variant_get(Reply, "(a(ususs))", &Rows);
  guint32 Cookie, Pid;
  const gchar *Caller, *Application, *Reason;
  while (g_variant_iter_next(Rows, "(u&su&s&s)", &Cookie, &Caller, &Pid, &Application, &Reason))
    Found.push_back({Cookie, Caller, Pid, Application, Reason});
  g_variant_iter_free(Rows);
  g_variant_unref(Reply);
  return Found;
}

// Every call the stand-in for Service has had.
std::vector<std::string> Calls(const std::string& Service)
{
  std::vector<std::string> Found;
  GVariant* Reply = Call(Service, "Calls");
  if (!Reply)
    return Found;
  gchar** Lines = nullptr;
  g_variant_get(Reply, "(^as)", &Lines);
  for (gchar** Line = Lines; *Line; ++Line)
    Found.push_back(*Line);
  g_strfreev(Lines);
  g_variant_unref(Reply);
  return Found;
}

std::string OwnerNow(const std::string& Service)
{
  GVariant* Reply = g_dbus_connection_call_sync(Bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", Service.c_str()), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!Reply)
    return "";
  const gchar* Unique = nullptr;
  g_variant_get(Reply, "(&s)", &Unique);
  std::string Result = Unique;
  g_variant_unref(Reply);
  return Result;
}

// One stand-in process; ended (SIGTERM) when it goes out of scope.
class TStandIn {
public:
  TStandIn(const std::string& Service, const char* Mode = nullptr) : Service(Service)
  {
    GError* Error = nullptr;
    Process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &Error, "/usr/bin/python3", AWAKE_STANDIN,
                               Service.c_str(), Mode, nullptr);
    if (!Process)
      ADD_FAILURE() << Error->message;
    g_clear_error(&Error);
    if (!Process)
      return;
    GDataInputStream* Out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(Process));
    gchar* Line = g_data_input_stream_read_line(Out, nullptr, nullptr, nullptr);
    EXPECT_STREQ(Line, "ready") << Service;
    g_free(Line);
    g_object_unref(Out);
    // Its name as this process's connection sees it: no signal about it is
    // still on its way.
    Unique = OwnerNow(Service);
  }
  ~TStandIn() { Stop(false); }
  // Stopped as a busy or paused service is: what it is asked waits.
  void Pause()
  {
    if (Process)
      g_subprocess_send_signal(Process, SIGSTOP);
  }
  // Going again; returns once it has answered all it was asked meanwhile.
  void Resume()
  {
    if (!Process)
      return;
    g_subprocess_send_signal(Process, SIGCONT);
    Calls(Service);
  }
  // Ends it, as a crash would (Kill) or as a logout does.
  void Stop(bool Kill)
  {
    if (!Process)
      return;
    g_subprocess_send_signal(Process, SIGCONT);
    if (Kill)
      g_subprocess_force_exit(Process);
    else
      g_subprocess_send_signal(Process, SIGTERM);
    g_subprocess_wait(Process, nullptr, nullptr);
    g_clear_object(&Process);
    for (int I = 0; I < 500 && !OwnerNow(Service).empty(); ++I)
      g_usleep(20000);
  }
  std::string Service;
  std::string Unique;

private:
  GSubprocess* Process = nullptr;
};

// The bus itself stopped, so that no question to it is answered: continued
// when this goes out of scope, whatever happened meanwhile.
class TBusPause {
public:
  TBusPause()
  {
    GVariant* Reply = g_dbus_connection_call_sync(Bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", "org.freedesktop.DBus"), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!Reply) {
      ADD_FAILURE() << "the bus's process";
      return;
    }
    guint32 Pid = 0;
    g_variant_get(Reply, "(u)", &Pid);
    g_variant_unref(Reply);
    Daemon = pid_t(Pid);
    EXPECT_EQ(kill(Daemon, SIGSTOP), 0);
  }
  ~TBusPause()
  {
    if (Daemon > 0)
      kill(Daemon, SIGCONT);
  }
  TBusPause(const TBusPause&) = delete;
  TBusPause& operator=(const TBusPause&) = delete;

private:
  pid_t Daemon = 0;
};

// The session bus as the hold uses it, its questions about owners counted.
class TCountingBus : public TAwakeBus {
public:
  explicit TCountingBus(int& Owners) : Owners(Owners) {}
  std::string Owner(const TAwakeService& Service) override
  {
    ++Owners;
    return Real.Owner(Service);
  }
  uint32_t Inhibit(const TAwakeService& Service, const std::string& Owner) override
  {
    return Real.Inhibit(Service, Owner);
  }
  void UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie) override
  {
    Real.UnInhibit(Service, Owner, Cookie);
  }
  bool OwnersChanged() override { return Real.OwnersChanged(); }
  std::vector<TLateInhibit> LateInhibits() override { return Real.LateInhibits(); }

private:
  TSessionAwakeBus Real;
  int& Owners;
};

double SecondsSince(gint64 Start)
{
  return double(g_get_monotonic_time() - Start) / G_USEC_PER_SEC;
}

std::string MyName()
{
  return g_dbus_connection_get_unique_name(Bus());
}

const std::string Power = "org.freedesktop.PowerManagement";
const std::string Xfce = "org.xfce.ScreenSaver";
const std::string Freedesktop = "org.freedesktop.ScreenSaver";

class AwakeBusTest : public ::testing::Test {
protected:
  TLogSink Log()
  {
    return [this](const std::string& Line) { Said.push_back(Line); };
  }
  // Exactly one inhibit, on Service, from this process under its own name.
  void ExpectHeldBy(const std::string& Service)
  {
    const std::vector<TInhibit> Inhibits = Held(Service);
    ASSERT_EQ(Inhibits.size(), 1u) << Service;
    EXPECT_EQ(Inhibits[0].Caller, MyName());
    EXPECT_EQ(Inhibits[0].Pid, uint32_t(getpid()));
    EXPECT_EQ(Inhibits[0].Application, "Tarvelin");
    EXPECT_EQ(Inhibits[0].Reason, AwakeReason);
  }
  std::vector<std::string> Said;
};

TEST_F(AwakeBusTest, TheFirstServiceThatHasAnOwnerHoldsOneInhibit)
{
  struct TRow {
    const char* Name;
    std::vector<std::pair<std::string, const char*>> StandIns; // service, mode
    std::string Holder;                                       // "" for none
    std::string LogHas;                                       // "" for no line
  };
  const std::vector<TRow> Rows = {
      {"the power manager alone", {{Power, nullptr}}, Power, ""},
      {"xfce4-screensaver alone", {{Xfce, nullptr}}, Xfce, ""},
      {"another screensaver alone", {{Freedesktop, nullptr}}, Freedesktop, ""},
      {"all three: the power manager", {{Freedesktop, nullptr}, {Xfce, nullptr}, {Power, nullptr}}, Power, ""},
      {"none", {}, "", ""},
      {"a service that errors", {{Xfce, "--error"}}, "", Xfce + ": GDBus.Error:org.freedesktop.DBus.Error.AccessDenied"},
      {"a service that never answers", {{Power, "--silent"}}, "", Power + ": no answer within 2 s"},
      {"a service whose cookie is of the wrong type", {{Power, "--wrong-type"}}, "",
       Power + ": Method"},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Said.clear();
    std::vector<std::unique_ptr<TStandIn>> StandIns;
    for (const auto& [Service, Mode] : Row.StandIns)
      StandIns.push_back(std::make_unique<TStandIn>(Service, Mode));
    TScreenAwake Awake(std::make_unique<TSessionAwakeBus>(), nullptr);
    const gint64 Start = g_get_monotonic_time();
    Awake.Keep(Log());
    // The limit is 2 s a question, and only one goes unanswered.
    EXPECT_LT(SecondsSince(Start), 10);
    if (!Row.Holder.empty())
      ExpectHeldBy(Row.Holder);
    EXPECT_EQ(Awake.Holder() ? Awake.Holder()->Name : "", Row.Holder);
    for (const auto& StandIn : StandIns)
      if (StandIn->Service != Row.Holder) {
        EXPECT_TRUE(Held(StandIn->Service).empty()) << StandIn->Service;
        // Only the first in order is asked; one that fails is asked once.
        EXPECT_LE(Calls(StandIn->Service).size(), Row.LogHas.empty() ? 0u : 1u) << StandIn->Service;
      }
    if (Row.LogHas.empty()) {
      EXPECT_TRUE(Said.empty());
    } else {
      ASSERT_EQ(Said.size(), 1u);
      EXPECT_NE(Said[0].find(Row.LogHas), std::string::npos) << Said[0];
    }

    // More checks send nothing; the end gives the one cookie back.
    for (int Check = 0; Check < 3; ++Check)
      Awake.Keep(Log());
    const size_t Before = Row.Holder.empty() ? 0 : Calls(Row.Holder).size();
    EXPECT_EQ(Before, Row.Holder.empty() ? 0u : 1u);
    Awake.Release(Log());
    if (!Row.Holder.empty()) {
      EXPECT_TRUE(Held(Row.Holder).empty());
      const std::vector<std::string> After = Calls(Row.Holder);
      ASSERT_EQ(After.size(), 2u);
      EXPECT_EQ(After[1], "UnInhibit " + MyName() + " " + std::to_string(getpid()) + " 1");
    }
  }
}

TEST_F(AwakeBusTest, AServiceThatLeavesAndComesBackDuringAGameHoldsAgain)
{
  auto First = std::make_unique<TStandIn>(Power);
  TScreenAwake Awake(std::make_unique<TSessionAwakeBus>(), nullptr);
  Awake.Keep(Log());
  ExpectHeldBy(Power);

  // It crashes: the next check finds nobody to ask.
  First->Stop(true);
  Awake.Keep(Log());
  EXPECT_EQ(Awake.Holder(), nullptr);

  // It is back under a new name: the next check holds there.
  TStandIn Second(Power);
  Awake.Keep(Log());
  ExpectHeldBy(Power);
  Awake.Keep(Log());
  EXPECT_EQ(Calls(Power).size(), 1u) << "one inhibit, not one a check";

  // It leaves for good while xfce4-screensaver runs: that one holds.
  TStandIn Screensaver(Xfce);
  Second.Stop(false);
  Awake.Keep(Log());
  ExpectHeldBy(Xfce);
  Awake.Release(Log());
  EXPECT_TRUE(Held(Xfce).empty());
  EXPECT_TRUE(Said.empty());
}

// However late a service answers, and whatever question goes unanswered,
// the end leaves nothing held, and no two are held at a check.
TEST_F(AwakeBusTest, AnswersThatComeLateAndQuestionsThatGetNoneLeaveNothingHeld)
{
  struct TRow {
    const char* Name;
    std::vector<std::pair<std::string, const char*>> StandIns; // service, mode
    // keep, release, settle; pause/resume SERVICE|bus; start SERVICE;
    // holds SERVICE|none: the one the hold and the running stand-ins say
    std::vector<std::string> Steps;
    std::map<std::string, size_t> Asked; // service -> Inhibits it had
    std::string LogHas;                  // "" for no line
  };
  const std::string NoAnswer = Power + ": no answer within 2 s";
  const std::vector<TRow> Rows = {
      {"answered late while the game runs: kept",
       {{Power, nullptr}},
       {"pause " + Power, "keep", "resume " + Power, "keep", "holds " + Power, "keep", "release"},
       {{Power, 1}},
       NoAnswer},
      {"answered after the game: given back then",
       {{Power, nullptr}},
       {"pause " + Power, "keep", "release", "resume " + Power, "settle"},
       {{Power, 1}},
       NoAnswer},
      {"answered late while the next service holds: given back at once",
       {{Power, nullptr}, {Xfce, nullptr}},
       {"pause " + Power, "keep", "holds " + Xfce, "resume " + Power, "keep", "holds " + Xfce, "release"},
       {{Power, 1}, {Xfce, 1}},
       NoAnswer},
      {"answered after the game, at the next game's first check: given back, asked afresh",
       {{Power, nullptr}},
       {"pause " + Power, "keep", "release", "resume " + Power, "keep", "holds " + Power, "release"},
       {{Power, 2}},
       NoAnswer},
      {"never answered", {{Power, "--silent"}}, {"keep", "holds none", "release", "settle"}, {{Power, 1}}, NoAnswer},
      {"whether the holder stays goes unanswered: it keeps its cookie",
       {{Power, nullptr}},
       {"keep", "holds " + Power, "start " + Freedesktop, "pause bus", "keep", "resume bus", "holds " + Power, "keep",
        "holds " + Power, "release"},
       {{Power, 1}},
       ""},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Said.clear();
    std::map<std::string, std::unique_ptr<TStandIn>> StandIns;
    for (const auto& [Service, Mode] : Row.StandIns)
      StandIns[Service] = std::make_unique<TStandIn>(Service, Mode);
    std::unique_ptr<TBusPause> Paused;
    std::set<std::string> Stopped;
    {
      TScreenAwake Awake(std::make_unique<TSessionAwakeBus>(), nullptr);
      for (const std::string& Step : Row.Steps) {
        SCOPED_TRACE(Step);
        const std::string Verb = Step.substr(0, Step.find(' '));
        const std::string What = Step.find(' ') == std::string::npos ? "" : Step.substr(Step.find(' ') + 1);
        const gint64 Start = g_get_monotonic_time();
        if (Step == "keep")
          Awake.Keep(Log());
        else if (Step == "release")
          Awake.Release(Log());
        else if (Step == "settle")
          Awake.Settle(Log());
        else if (Step == "pause bus")
          Paused = std::make_unique<TBusPause>();
        else if (Step == "resume bus")
          Paused.reset();
        else if (Verb == "pause") {
          StandIns.at(What)->Pause();
          Stopped.insert(What);
        } else if (Verb == "resume") {
          StandIns.at(What)->Resume();
          Stopped.erase(What);
        }
        else if (Verb == "start")
          StandIns[What] = std::make_unique<TStandIn>(What);
        else if (Verb == "holds") {
          EXPECT_EQ(Awake.Holder() ? Awake.Holder()->Name : "none", What);
          for (const auto& [Service, StandIn] : StandIns) {
            if (Service == What) {
              ExpectHeldBy(Service);
            } else if (Stopped.count(Service) == 0) {
              EXPECT_TRUE(Held(Service).empty()) << Service;
            }
          }
        } else
          FAIL() << "no such step";
        // One unanswered question a step at most, 2 s each.
        EXPECT_LT(SecondsSince(Start), 10);
      }
    }
    Paused.reset();
    for (const auto& [Service, StandIn] : StandIns) {
      EXPECT_TRUE(Held(Service).empty()) << Service << " holds nothing at the end";
      size_t Inhibits = 0;
      for (const std::string& Call : Calls(Service))
        Inhibits += Call.rfind("Inhibit ", 0) == 0;
      EXPECT_EQ(Inhibits, Row.Asked.count(Service) ? Row.Asked.at(Service) : 0u) << Service;
    }
    if (Row.LogHas.empty()) {
      EXPECT_TRUE(Said.empty()) << Said[0];
    } else {
      ASSERT_EQ(Said.size(), 1u);
      EXPECT_NE(Said[0].find(Row.LogHas), std::string::npos) << Said[0];
    }
  }
}

// What the bus says of owners is read once: after a change one question
// about the holder, then none until the next.
TEST_F(AwakeBusTest, AnOwnerChangeCostsOneQuestion)
{
  TStandIn Holder(Power);
  int Questions = 0;
  TScreenAwake Awake(std::make_unique<TCountingBus>(Questions), nullptr);
  Awake.Keep(Log());
  ExpectHeldBy(Power);
  EXPECT_EQ(Questions, 1);
  TStandIn Other(Xfce);
  for (int Check = 0; Check < 5; ++Check)
    Awake.Keep(Log());
  EXPECT_EQ(Questions, 2);
  Awake.Release(Log());
  EXPECT_TRUE(Held(Power).empty());
}

TEST_F(AwakeBusTest, TheWayOutEndsACallThatGetsNoAnswer)
{
  TStandIn Silent(Power, "--silent");
  g_autoptr(GCancellable) Stop = g_cancellable_new();
  TScreenAwake Awake(std::make_unique<TSessionAwakeBus>(Stop), nullptr);
  // Stopped once the service has the question, as quitting does.
  std::thread Quit([&] {
    for (int I = 0; I < 1000 && Calls(Power).empty(); ++I)
      g_usleep(10000);
    g_cancellable_cancel(Stop);
  });
  Awake.Keep(Log());
  Quit.join();
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_NE(Said[0].find(Power + ": Operation was cancelled"), std::string::npos) << Said[0];
  EXPECT_EQ(Calls(Power).size(), 1u);
}

} // namespace

// A bus of the test's own: the stand-ins own names there.
class TPrivateBus : public ::testing::Environment {
public:
  void SetUp() override
  {
    Private = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(Private);
    g_dbus_connection_set_exit_on_close(Bus(), FALSE);
  }
  void TearDown() override
  {
    // Stopped, not released: releasing waits for the process's shared
    // connection to go, which lives as long as the process.
    g_test_dbus_stop(Private);
  }

private:
  GTestDBus* Private = nullptr;
};

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TPrivateBus);
  return RUN_ALL_TESTS();
}
