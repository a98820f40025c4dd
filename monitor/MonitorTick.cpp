#include "monitor/MonitorTick.h"

#include "monitor/ProcessName.h"

#include <unordered_set>

const char* const ProcessListCommand = "ps -A";

namespace {

// Compositing comes back first, as the off-switch does: a switch back that
// fails is neither logged nor taken for done, and the next tick retries it.
void EndGameMode(bool& GameMode, TCompositingHold& Compositing, TCommandRunner& Runner,
                 const TLogSink& LogMessage)
{
  Compositing.GiveBack(Runner);
  LogMessage("Не найдено ни одного запущенного процесса из списка...");
  LogMessage("Деактивация игрового режима.");
  GameMode = false;
}

} // namespace

TTickOutcome MonitorTick(const std::vector<std::string>& WatchList, bool& GameMode,
                         TKnownProcesses& KnownProcesses, TCompositingHold& Compositing,
                         TCommandRunner& Runner, const TLogSink& LogMessage)
{
  if (WatchList.empty()) {
    // Nobody would be left to switch compositing back on.
    if (GameMode) {
      EndGameMode(GameMode, Compositing, Runner, LogMessage);
      KnownProcesses.Clear();
    }
    return TTickOutcome::StopMonitoring;
  }

  KnownProcesses.ClearSeen();
  const std::vector<std::string> ProcessListing = Runner.Run(ProcessListCommand, true);

  // A name on several list lines behaves as on one: later matches find it
  // known. So one lookup per process is enough.
  std::unordered_set<std::string> Watched;
  for (const std::string& Line : WatchList)
    if (!Line.empty())
      Watched.insert(PsShownName(Line));

  std::vector<std::string> Newcomers;
  std::unordered_set<std::string> NewcomerNames;
  for (size_t I = 1; I < ProcessListing.size(); ++I) {
    std::string Name = ExtractProcessName(ProcessListing[I]);
    if (Watched.count(Name) != 0 && !KnownProcesses.IsKnownProcess(Name)
        && NewcomerNames.insert(Name).second)
      Newcomers.push_back(std::move(Name));
  }

  // Programs that have gone make room before newcomers are stored: a full
  // table of programs that all just ended must neither keep out a new one
  // nor, emptied, end game mode while that one runs.
  KnownProcesses.ForgetUnseen();

  for (const std::string& Name : Newcomers) {
    KnownProcesses.AddKnownProcess(Name);
    if (!GameMode) {
      Compositing.Take(Runner);
      LogMessage("Найден процесс " + Name + ". Активация игрового режима.");
      GameMode = true;
    }
  }

  // A program that began game mode in this tick is in the table: those that
  // have gone made room for it first.
  if (GameMode && KnownProcesses.Empty())
    EndGameMode(GameMode, Compositing, Runner, LogMessage);
  return TTickOutcome::Checked;
}
