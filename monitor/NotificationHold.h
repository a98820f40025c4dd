#pragma once
#include "monitor/CompositingHold.h"
#include "monitor/ExecCommand.h"
#include "monitor/HeldMarker.h"

#include <functional>
#include <optional>

extern const char* const DoNotDisturbReadCommand;
extern const char* const DoNotDisturbOnCommand;
extern const char* const DoNotDisturbOffCommand;
extern const char* const DoNotDisturbRemoveCommand;

// Notifications as game mode holds them: the do-not-disturb of
// xfce4-notifyd switched on for the game, unless the user has it on
// already, and put back as it was afterwards (off, or unset). One write
// when game mode begins and one when it ends. Nothing here stops game mode
// or throws: a failure to hold is said once a run, and so is one to give
// back.
class TNotificationHold {
public:
  // Keeps what is held where a start after a crash finds it: called with
  // what do-not-disturb was before it is switched on, and with none once it
  // is back.
  using TRecord = std::function<void(std::optional<TDoNotDisturbWas>)>;

  bool Held() const { return Was.has_value(); }
  // Game mode begins. Already held (given back in vain, or resumed), it
  // writes nothing.
  void Take(TCommandRunner& Runner, const TLogSink& Log, const TRecord& Record);
  // Game mode ends, or the program is on its way out. A give-back that
  // fails stays held and recorded: the next end, the way out or the next
  // start tries again.
  void GiveBack(TCommandRunner& Runner, const TLogSink& Log, const TRecord& Record);
  // At start: what an earlier run held and did not give back, if anything.
  void Resume(std::optional<TDoNotDisturbWas> Recorded) { Was = Recorded; }

private:
  void Warn(const TLogSink& Log, bool& Warned, const std::string& Line);
  std::optional<TDoNotDisturbWas> Was;
  bool TakeWarned = false;
  bool GiveBackWarned = false;
};
