#include "monitor/NotificationHold.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

// The fake settings, where the commands named fail: before they write
// (Failing), or stopped after they wrote (Stopped).
class TFailingCommands : public TFakeCommands {
public:
  std::set<std::string> Failing;
  std::set<std::string> Stopped;
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    if (Failing.count(CommandLine) != 0) {
      Calls.push_back({CommandLine, Capture, true});
      throw std::runtime_error(CompositorError);
    }
    std::vector<std::string> Output = TFakeCommands::Run(CommandLine, Capture);
    if (Stopped.count(CommandLine) != 0)
      throw TCommandStopped("Command \"xfconf-query\" was stopped");
    return Output;
  }
};

const std::string On = DoNotDisturbOnCommand;
const std::string Off = DoNotDisturbOffCommand;
const std::string Remove = DoNotDisturbRemoveCommand;
const std::string Read = DoNotDisturbReadCommand;
const std::string NotHeldLine = "Не удалось включить режим \"Не беспокоить\" на время игры: ";
const std::string NotBackLine = "Не удалось вернуть уведомления после игры, режим \"Не беспокоить\" остался включён: ";

struct TStep {
  char Action;                 // 'T' game mode begins, 'G' it ends
  std::set<std::string> Fails; // commands that fail in this step
  std::set<std::string> Stops; // commands stopped after they wrote
  // Afterwards: do-not-disturb ("unset" when it is not set), "held" when it
  // is, and what the record says ("rec off", "rec unset", "rec none", or
  // nothing when never recorded).
  std::string After;
};

struct TNotifyCase {
  const char* Name;
  std::string Before; // "true", "false", "" when never set
  std::vector<TStep> Steps;
  size_t Writes;      // switches tried, over all steps
  std::vector<std::string> Log; // the lines' beginnings
};

const TNotifyCase NotifyCases[] = {
    {"never set: on for the game, removed afterwards",
     "",
     {{'T', {}, {}, "true held rec unset"}, {'G', {}, {}, "unset rec none"}},
     2,
     {}},
    {"off: on for the game, off afterwards",
     "false",
     {{'T', {}, {}, "true held rec off"}, {'G', {}, {}, "false rec none"}},
     2,
     {}},
    {"the user's own on is left alone and never switched off",
     "true",
     {{'T', {}, {}, "true"}, {'G', {}, {}, "true"}},
     0,
     {}},
    {"a second game begun before the first ended changes nothing",
     "false",
     {{'T', {}, {}, "true held rec off"}, {'T', {}, {}, "true held rec off"}, {'G', {}, {}, "false rec none"},
      {'G', {}, {}, "false rec none"}},
     2,
     {}},
    {"a read that fails counts as never set: removed afterwards, which the daemon takes for off",
     "false",
     {{'T', {Read}, {}, "true held rec unset"}, {'G', {}, {}, "unset rec none"}},
     2,
     {}},
    {"a read that was stopped holds nothing: the user's own may be on",
     "true",
     {{'T', {}, {Read}, "true"}, {'G', {}, {}, "true"}},
     0,
     {NotHeldLine}},
    {"neither read nor switched: nothing held, said once a run",
     "false",
     {{'T', {Read, On}, {}, "false rec none"}, {'G', {}, {}, "false rec none"}, {'T', {Read, On}, {}, "false rec none"},
      {'T', {}, {}, "true held rec off"}, {'G', {}, {}, "false rec none"}},
     4,
     {NotHeldLine}},
    {"the switch on fails: the record goes again",
     "",
     {{'T', {On}, {}, "unset rec none"}, {'G', {}, {}, "unset rec none"}},
     1,
     {NotHeldLine}},
    {"a switch on stopped under way may have been made: given back",
     "false",
     {{'T', {}, {On}, "true held rec off"}, {'G', {}, {}, "false rec none"}},
     2,
     {NotHeldLine}},
    {"a failed give-back stays held and recorded, the next game writes nothing and its end puts back the first's",
     "",
     {{'T', {}, {}, "true held rec unset"}, {'G', {Remove}, {}, "true held rec unset"},
      {'T', {}, {}, "true held rec unset"}, {'G', {Remove}, {}, "true held rec unset"}, {'G', {}, {}, "unset rec none"}},
     4,
     {NotBackLine}},
    {"a give-back stopped under way is tried again",
     "false",
     {{'T', {}, {}, "true held rec off"}, {'G', {}, {Off}, "false held rec off"}, {'G', {}, {}, "false rec none"}},
     3,
     {NotBackLine}},
};

TEST(NotificationHoldTest, GameModeHoldsNotificationsAndPutsBackWhatTheUserHad)
{
  for (const TNotifyCase& Case : NotifyCases) {
    SCOPED_TRACE(Case.Name);
    TFailingCommands Settings;
    Settings.DoNotDisturb = Case.Before;
    TNotificationHold Hold;
    std::vector<std::string> Log;
    std::string Recorded;
    const TLogSink Sink = [&](const std::string& Line) { Log.push_back(Line); };
    const TNotificationHold::TRecord Record = [&](std::optional<TDoNotDisturbWas> Was) {
      // Written before the switch on, gone only once it is off again (or
      // was never switched on).
      if (Was) {
        EXPECT_EQ(Settings.DoNotDisturb, Case.Before);
      } else {
        EXPECT_NE(Settings.DoNotDisturb, "true");
      }
      Recorded = !Was ? "none" : *Was == TDoNotDisturbWas::Off ? "off" : "unset";
    };
    for (size_t I = 0; I < Case.Steps.size(); ++I) {
      const TStep& Step = Case.Steps[I];
      Settings.Failing = Step.Fails;
      Settings.Stopped = Step.Stops;
      if (Step.Action == 'T')
        Hold.Take(Settings, Sink, Record);
      else
        Hold.GiveBack(Settings, Sink, Record);
      const std::string After = (Settings.DoNotDisturb.empty() ? "unset" : Settings.DoNotDisturb)
                                + (Hold.Held() ? " held" : "") + (Recorded.empty() ? "" : " rec " + Recorded);
      EXPECT_EQ(After, Step.After) << "step " << I + 1;
    }
    size_t Writes = 0;
    for (const TFakeCommands::TCall& Call : Settings.Calls) {
      Writes += Call.CommandLine == On || Call.CommandLine == Off || Call.CommandLine == Remove;
      // Only the reading is captured; nothing but the channel is asked.
      EXPECT_EQ(Call.Capture, Call.CommandLine == Read);
    }
    EXPECT_EQ(Writes, Case.Writes);
    ASSERT_EQ(Log.size(), Case.Log.size());
    for (size_t I = 0; I < Log.size(); ++I)
      EXPECT_EQ(Log[I].rfind(Case.Log[I], 0), 0u) << Log[I];
  }
}

TEST(NotificationHoldTest, WithoutXfconfOrItsDaemonGameModeGoesOnAndTheLogSaysSoOnce)
{
  // xfconf-query missing, and a settings daemon that cannot be reached: the
  // property and the channel's list fail alike.
  TFakeCommands Settings;
  Settings.NotifyFails = true;
  TNotificationHold Hold;
  std::vector<std::string> Log;
  for (int Game = 0; Game < 3; ++Game) {
    EXPECT_NO_THROW(Hold.Take(Settings, [&](const std::string& Line) { Log.push_back(Line); }, nullptr));
    EXPECT_FALSE(Hold.Held());
    Hold.GiveBack(Settings, [&](const std::string& Line) { Log.push_back(Line); }, nullptr);
  }
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0], NotHeldLine + TFakeCommands::CompositorError);
  EXPECT_EQ(Settings.DoNotDisturb, "");
  // Nothing is given back that was not held.
  EXPECT_EQ(Settings.Runs(Remove) + Settings.Runs(Off), 0u);
}

TEST(NotificationHoldTest, AResumedHoldIsGivenBackAsTheMarkerSays)
{
  for (const auto Was : {TDoNotDisturbWas::Off, TDoNotDisturbWas::Unset}) {
    TFakeCommands Settings;
    Settings.DoNotDisturb = "true";
    TNotificationHold Hold;
    Hold.Resume(Was);
    EXPECT_TRUE(Hold.Held());
    Hold.Take(Settings, nullptr, nullptr);
    Hold.GiveBack(Settings, nullptr, nullptr);
    EXPECT_EQ(Settings.DoNotDisturb, Was == TDoNotDisturbWas::Off ? "false" : "");
    EXPECT_EQ(Settings.Calls.size(), 1u) << "one write, nothing read";
  }
}

} // namespace
