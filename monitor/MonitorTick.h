#pragma once
#include "monitor/ExecCommand.h"
#include "monitor/KnownProcesses.h"

#include <functional>
#include <string>
#include <vector>

extern const char* const CompositingOffCommand;
extern const char* const CompositingOnCommand;
extern const char* const ProcessListCommand;

using TLogSink = std::function<void(const std::string&)>;

enum class TTickOutcome {
  StopMonitoring, // the watch list is empty: the caller stops the timer
  Checked,        // the tooltip should show the current game mode
};

// One check: list the processes, track the watched ones that run, switch
// compositing off when the first one appears and on when the last has gone.
// An empty list line matches nothing. Errors from the runner propagate and
// end the tick where they happen.
TTickOutcome MonitorTick(const std::vector<std::string>& WatchList, bool& GameMode,
                         TKnownProcesses& KnownProcesses, TCommandRunner& Runner,
                         const TLogSink& LogMessage);

std::string GameModeTooltip(bool GameMode);
