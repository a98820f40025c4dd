#pragma once
#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"

#include <string>
#include <vector>

// What ps -A, in a UTF-8 locale, prints for a process whose file name is
// FileName: the kernel keeps the first 15 bytes, and ps decodes them with
// the C library, printing "?" for each byte that does not decode and for
// each character the library does not call printable. Written apart from the
// program's own rule, so that a fault in one is not copied into the other.
std::string AsPsPrints(const std::string& FileName);

// The names the table holds, in row order, free rows left out.
std::vector<std::string> UsedRowNames(const TKnownProcesses& Table);

// Runs the monitor's tick and checks what every tick must leave true, over a
// run of any listings, watch lists and failing commands: the long soak and
// the tick's fuzzer share it. It keeps across ticks only what the desktop
// would show (whether compositing is off), never a second tick of its own.
class TTickInvariants {
public:
  // What one tick met and did, for a run's figures and its reports.
  struct TFacts {
    bool Threw = false;
    bool PsFailed = false;
    size_t FreeRowsBefore = 0;
    size_t WatchedRunning = 0;       // distinct watched names in the listing
    size_t Newcomers = 0;            // of them, those the table did not hold
    bool AllOfAFullTableEnded = false; // and another watched program runs
    bool Activated = false;          // compositing went off
    bool ActivatedWithoutRoom = false;
    bool Deactivated = false;        // compositing came back
    std::vector<std::string> Events; // switches that worked and log lines, in order
  };

  // One tick against Commands; returns the invariants it broke, empty when
  // none. Commands.Timeline is used for the tick and reset after it.
  std::vector<std::string> Tick(const std::vector<std::string>& WatchList, TFakeCommands& Commands);

  const TFacts& Last() const { return Facts; }
  const TGameMode& GameMode() const { return Mode; }

private:
  TGameMode Mode; // the one the ticks run on
  bool CompositingOff = false; // as the last switch that worked left it
  // A failed switch off leaves its program known while game mode stays off;
  // table and mode agree again once the table has emptied.
  bool OffFailedWhileKnown = false;
  TFacts Facts;
};
