#include "monitor/NotificationHold.h"

#include "monitor/XfconfValue.h"

#include <stdexcept>

const char* const DoNotDisturbReadCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb";
const char* const DoNotDisturbListCommand = "xfconf-query -c xfce4-notifyd -l";
// --create: the daemon may never have written it.
const char* const DoNotDisturbOnCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -n -t bool -s true";
const char* const DoNotDisturbOffCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -n -t bool -s false";
const char* const DoNotDisturbRemoveCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -r";

namespace {
const char* const NotHeld = "Не удалось включить режим \"Не беспокоить\" на время игры: ";
const char* const NotGivenBack = "Не удалось вернуть уведомления после игры, режим \"Не беспокоить\" остался включён: ";
} // namespace

void TNotificationHold::Take(TCommandRunner& Runner, const TLogSink& Log, const TRecord& Record)
{
  if (Was)
    return;
  std::optional<bool> On;
  try {
    On = ReadXfconfBool(Runner, DoNotDisturbReadCommand, DoNotDisturbListCommand, "/do-not-disturb");
  } catch (const std::runtime_error& Error) {
    Warn(Log, TakeWarned, std::string(NotHeld) + Error.what());
    return;
  }
  // The user's own: left alone, and never switched off.
  if (On.value_or(false))
    return;
  const TDoNotDisturbWas Before = On ? TDoNotDisturbWas::Off : TDoNotDisturbWas::Unset;
  // Recorded first: a crash right after the switch must still find it.
  if (Record)
    Record(Before);
  try {
    Runner.Run(DoNotDisturbOnCommand, false);
  } catch (const TCommandStopped& Error) {
    // Stopped after it may have written the setting: it may be on.
    Was = Before;
    Warn(Log, TakeWarned, std::string(NotHeld) + Error.what());
    return;
  } catch (const std::runtime_error& Error) {
    if (Record)
      Record(std::nullopt);
    Warn(Log, TakeWarned, std::string(NotHeld) + Error.what());
    return;
  }
  Was = Before;
}

void TNotificationHold::GiveBack(TCommandRunner& Runner, const TLogSink& Log, const TRecord& Record)
{
  if (!Was)
    return;
  try {
    Runner.Run(*Was == TDoNotDisturbWas::Off ? DoNotDisturbOffCommand : DoNotDisturbRemoveCommand, false);
  } catch (const std::runtime_error& Error) {
    Warn(Log, GiveBackWarned, std::string(NotGivenBack) + Error.what());
    return;
  }
  Was.reset();
  if (Record)
    Record(std::nullopt);
}

void TNotificationHold::Warn(const TLogSink& Log, bool& Warned, const std::string& Line)
{
  if (Warned || !Log)
    return;
  Warned = true;
  Log(Line);
}
