#include "monitor/NotificationHold.h"

#include <stdexcept>
#include <string>
#include <vector>

const char* const DoNotDisturbReadCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb";
// --create: the daemon may never have written it.
const char* const DoNotDisturbOnCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -n -t bool -s true";
const char* const DoNotDisturbOffCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -n -t bool -s false";
const char* const DoNotDisturbRemoveCommand = "xfconf-query -c xfce4-notifyd -p /do-not-disturb -r";

namespace {

// Do-not-disturb as the user has it: none when never set. xfconf-query fails
// alike for a property never set and for a settings daemon it cannot reach;
// then the switch fails too, and says why. A read that was stopped says
// nothing: the user's own may be on.
std::optional<bool> ReadDoNotDisturb(TCommandRunner& Runner)
{
  std::vector<std::string> Value;
  try {
    Value = Runner.Run(DoNotDisturbReadCommand, true);
  } catch (const TCommandStopped&) {
    throw;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (Value.size() == 1 && (Value[0] == "true" || Value[0] == "false"))
    return Value[0] == "true";
  throw std::runtime_error("Unexpected value of /do-not-disturb: \"" + (Value.empty() ? "" : Value[0]) + "\"");
}

const char* const NotHeld = "Не удалось включить режим \"Не беспокоить\" на время игры: ";
const char* const NotGivenBack = "Не удалось вернуть уведомления после игры, режим \"Не беспокоить\" остался включён: ";
} // namespace

void TNotificationHold::Take(TCommandRunner& Runner, const TLogSink& Log, const TRecord& Record)
{
  if (Was)
    return;
  std::optional<bool> On;
  try {
    On = ReadDoNotDisturb(Runner);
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
