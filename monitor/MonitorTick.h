#pragma once
#include "monitor/CompositingHold.h"
#include "monitor/ExecCommand.h"
#include "monitor/KnownProcesses.h"

#include <functional>
#include <string>
#include <vector>

extern const char* const ProcessListCommand;

using TLogSink = std::function<void(const std::string&)>;

enum class TTickOutcome {
  StopMonitoring, // the watch list is empty: game mode has ended, the caller stops the timer
  Checked,        // the tooltip should show the current game mode
};

// One check: list the processes, track the watched ones that run, begin game
// mode (compositing off, unless the user has it off) when the first one
// appears and end it when the last has gone. An empty list line matches
// nothing; a line longer than ps shows a name matches what ps shows for it.
// An empty list ends game mode before monitoring stops. Errors from the
// runner propagate and end the tick where they happen.
TTickOutcome MonitorTick(const std::vector<std::string>& WatchList, bool& GameMode,
                         TKnownProcesses& KnownProcesses, TCompositingHold& Compositing,
                         TCommandRunner& Runner, const TLogSink& LogMessage);
