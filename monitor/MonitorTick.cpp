#include "monitor/MonitorTick.h"

#include "monitor/ProcessName.h"

#include <stdexcept>
#include <unordered_set>

bool TGameMode::Resume()
{
  Compositing.Resume();
  Notifications.Resume(Compositing.MarkedNotifications());
  Active = Compositing.Held() || Notifications.Held();
  return Active;
}

void TGameMode::Leave(TCommandRunner& Runner, const TLogSink& Log)
{
  Awake.Release();
  try {
    Compositing.GiveBack(Runner);
  } catch (const std::runtime_error&) {
    GiveBackNotifications(Runner, Log);
    throw;
  }
  GiveBackNotifications(Runner, Log);
  Active = false;
  Known.Clear();
}

// The marker of compositing's hold keeps notifications' record too.
void TGameMode::HoldNotifications(TCommandRunner& Runner, const TLogSink& Log)
{
  Notifications.Take(Runner, Log, [this](std::optional<TDoNotDisturbWas> Was) { Compositing.MarkNotifications(Was); });
}

void TGameMode::GiveBackNotifications(TCommandRunner& Runner, const TLogSink& Log)
{
  Notifications.GiveBack(Runner, Log,
                         [this](std::optional<TDoNotDisturbWas> Was) { Compositing.MarkNotifications(Was); });
}

// Compositing goes off only where xfwm4 composites the screen; elsewhere
// the setting is left alone and the line saying why comes back.
std::optional<std::string> TGameMode::Begin(TCommandRunner& Runner)
{
  if (Screen) {
    if (const std::optional<TCompositorFacts> Facts = Screen->Look())
      if (std::optional<std::string> Why = CompositingNotOurs(*Facts, [&] { return CompositingIsOn(Runner); }))
        return Why;
  }
  const bool WasHeld = Compositing.Held();
  Compositing.Take(Runner);
  if (Screen && Compositing.Held() && !WasHeld && !Screen->AwaitCompositing(false)) {
    // The setting changed and the screen did not: it goes back to how the
    // user had it, as if the switch had failed.
    try {
      Compositing.GiveBack(Runner);
    } catch (const std::runtime_error&) {
      // Still held: the way out gives it back.
    }
    throw std::runtime_error(StillOnAfterOff);
  }
  return std::nullopt;
}

// Compositing comes back first, as the off-switch does: a switch back that
// fails, or that the screen does not follow, is neither logged nor taken
// for done, and the next tick retries it.
void TGameMode::End(TCommandRunner& Runner, const TLogSink& LogMessage)
{
  Compositing.GiveBack(Runner, [this] {
    // Only xfwm4 takes the selection back: where it runs no longer, the
    // setting is all there is to give back.
    if (!Screen)
      return;
    const std::optional<TCompositorFacts> Facts = Screen->Look();
    if (Facts && XfwmManages(*Facts) && !Screen->AwaitCompositing(true))
      throw std::runtime_error(StillOffAfterOn);
  });
  LogMessage("Не найдено ни одного запущенного процесса из списка...");
  LogMessage("Деактивация игрового режима.");
  Active = false;
  Awake.Release(LogMessage);
  GiveBackNotifications(Runner, LogMessage);
}

TTickOutcome TGameMode::Tick(const std::vector<std::string>& WatchList, TCommandRunner& Runner,
                             const TLogSink& LogMessage)
{
  if (WatchList.empty()) {
    // Nobody would be left to switch compositing back on.
    if (Active) {
      End(Runner, LogMessage);
      Known.Clear();
    }
    return TTickOutcome::StopMonitoring;
  }

  Known.ClearSeen();
  const std::vector<std::string> ProcessListing = ListProcesses(Runner);

  // A name on several list lines behaves as on one: later matches find it
  // known. So one lookup per process is enough.
  std::unordered_set<std::string> Watched;
  for (const std::string& Line : WatchList)
    if (!Line.empty())
      for (std::string& Shown : PsShownNames(Line))
        Watched.insert(std::move(Shown));

  std::vector<std::string> Newcomers;
  std::unordered_set<std::string> NewcomerNames;
  for (size_t I = 1; I < ProcessListing.size(); ++I) {
    std::string Name = ExtractProcessName(ProcessListing[I]);
    if (Watched.count(Name) != 0 && !Known.IsKnownProcess(Name) && NewcomerNames.insert(Name).second)
      Newcomers.push_back(std::move(Name));
  }

  // Programs that have gone make room before newcomers are stored: a full
  // table of programs that all just ended must neither keep out a new one
  // nor, emptied, end game mode while that one runs.
  Known.ForgetUnseen();

  for (const std::string& Name : Newcomers) {
    Known.AddKnownProcess(Name);
    if (!Active) {
      std::optional<std::string> NotSwitched;
      try {
        NotSwitched = Begin(Runner);
      } catch (const std::runtime_error&) {
        // A switch stopped under way may have been made: still held, game
        // mode goes on, so that the game's end switches compositing back.
        Active = Compositing.Held();
        if (Active)
          HoldNotifications(Runner, LogMessage);
        throw;
      }
      LogMessage("Найден процесс " + Name + ". Активация игрового режима.");
      if (NotSwitched)
        LogMessage(*NotSwitched);
      // Wherever game mode is on: notifications over a game are as
      // unwelcome with compositing off as with it on.
      HoldNotifications(Runner, LogMessage);
      Active = true;
    }
  }

  // A program that began game mode in this tick is in the table: those that
  // have gone made room for it first.
  if (Active && Known.Empty())
    End(Runner, LogMessage);
  // Held from the first check in game mode, one resumed at start included:
  // the bus is asked here, away from the window. Outside game mode an
  // inhibit granted late is given back.
  if (Active)
    Awake.Keep(LogMessage);
  else
    Awake.Settle(LogMessage);
  return TTickOutcome::Checked;
}

TGameModeView ViewOf(const TGameMode& GameMode)
{
  return {GameMode.On(), GameMode.GameRunning()};
}

TTickReport CheckForGames(TGameMode& GameMode, const std::vector<std::string>& WatchList, TCommandRunner& Runner)
{
  TTickReport Report;
  try {
    Report.Outcome = GameMode.Tick(WatchList, Runner, [&](const std::string& Line) { Report.LogLines.push_back(Line); });
  } catch (const std::exception& Error) {
    Report.Error = Error.what();
  }
  Report.GameMode = ViewOf(GameMode);
  return Report;
}
