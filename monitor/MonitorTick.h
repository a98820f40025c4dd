#pragma once
#include "monitor/CompositingHold.h"
#include "monitor/ExecCommand.h"
#include "monitor/KnownProcesses.h"
#include "monitor/NotificationHold.h"
#include "monitor/ProcessList.h"
#include "monitor/ScreenAwake.h"
#include "monitor/ScreenFacts.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TTickOutcome {
  StopMonitoring, // the watch list is empty: game mode has ended, the caller stops the timer
  Checked,        // the tooltip should show the current game mode
};

// Game mode's one owner: whether it is on, the watched programs that run,
// compositing as it holds it off and notifications as it holds them back. The start, every check and the way
// out are each one call. Errors from the runner propagate and end the call
// where they happen.
class TGameMode {
public:
  // With a Screen, game mode switches xfwm4's compositing only where that
  // changes what the screen does, and checks that it did; without one it
  // trusts the setting. Game mode keeps its screen alive as long as itself:
  // a check that is still asking it is joined before game mode goes. Awake
  // keeps the screen awake while game mode is on.
  explicit TGameMode(TCompositingHold Compositing = TCompositingHold(), std::shared_ptr<TScreen> Screen = nullptr,
                     TScreenAwake Awake = TScreenAwake())
      : Compositing(std::move(Compositing)), Screen(std::move(Screen)), Awake(std::move(Awake)) {}

  bool On() const { return Active; }
  const TKnownProcesses& KnownProcesses() const { return Known; }
  // Compositing is off because of this program (or of a run before it).
  bool HoldsCompositing() const { return Compositing.Held(); }
  // Do-not-disturb is on because of this program (or of a run before it).
  bool HoldsNotifications() const { return Notifications.Held(); }
  // A watched program runs or game mode is on: an error now would meet a
  // game in full screen.
  bool GameRunning() const { return Active || !Known.Empty(); }

  // At start: a run that ended without giving compositing or notifications
  // back (killed, crashed) left its marker, and game mode goes on until a
  // check finds no game. True when it does.
  bool Resume();

  // One check: list the processes, track the watched ones that run, begin
  // game mode (compositing off, unless the user has it off or xfwm4 does
  // not composite this screen) when the first one appears and end it when
  // the last has gone. Notifications are held from its beginning to its end
  // wherever it is on, compositing switched or not. A switch the screen does
  // not follow is an error.
  // An empty list line matches nothing; a line longer than ps shows a name
  // matches what ps shows for it. An empty list ends game mode before
  // monitoring stops.
  TTickOutcome Tick(const std::vector<std::string>& WatchList, TCommandRunner& Runner, const TLogSink& LogMessage);

  // Game mode ends with no check to see it: no check will come at start, or
  // the program is on its way out. The screen may sleep again; compositing
  // comes back if it is held off; when that fails it throws, and game mode
  // stays on. Notifications come back either way; Log hears if they cannot.
  void Leave(TCommandRunner& Runner, const TLogSink& Log = nullptr);

private:
  std::optional<std::string> Begin(TCommandRunner& Runner);
  void End(TCommandRunner& Runner, const TLogSink& LogMessage);
  void HoldNotifications(TCommandRunner& Runner, const TLogSink& Log);
  void GiveBackNotifications(TCommandRunner& Runner, const TLogSink& Log);
  bool Active = false;
  TKnownProcesses Known;
  TCompositingHold Compositing;
  TNotificationHold Notifications;
  std::shared_ptr<TScreen> Screen;
  TScreenAwake Awake;
};

// Game mode as the window shows it, taken from game mode when no check
// runs: the window never reads the object a check may be changing.
struct TGameModeView {
  bool On = false;          // the tray's picture and tooltip
  bool GameRunning = false; // an error now would meet a game in full screen
};
TGameModeView ViewOf(const TGameMode& GameMode);

// What a check did, kept for the window to show once the check has ended:
// checks run away from the window's thread.
struct TTickReport {
  std::vector<std::string> LogLines;
  TTickOutcome Outcome = TTickOutcome::Checked;
  std::optional<std::string> Error; // the check ended there
  TGameModeView GameMode;           // as the check left it, error or not
};
TTickReport CheckForGames(TGameMode& GameMode, const std::vector<std::string>& WatchList, TCommandRunner& Runner);
