/*
 * Answers command lines from state held in memory instead of starting programs. Run first lets a
 * ps wait at the gate, then takes Lock, hands the four do-not-disturb commands to RunDoNotDisturb
 * and settles the rest itself: it decides whether the command fails, records it, then throws,
 * answers or changes Setting. The gate has a mutex of its own, so Runs and CommandLines still
 * answer while a ps is held.
 */
#include "tests/support/FakeCommands.h"

#include "monitor/CompositingHold.h"
#include "monitor/MonitorTick.h"
#include "monitor/NotificationHold.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

const char* const PsHeader = "    PID TTY          TIME CMD";
const char* const TFakeCommands::PsError = "Executable not found: \"ps\"";
const char* const TFakeCommands::CompositorError = "Command \"xfconf-query\" failed with exit status 1";

std::vector<std::string> PsListing(const std::vector<std::string>& Names, const std::string& Header)
{
  std::vector<std::string> Lines{Header};
  Lines.reserve(Names.size() + 1);
  int Pid = 300;
  for (const std::string& Name : Names) {
    // Varied columns: the name starts wherever the TIME column ends.
    char Columns[64];
    // PID 300 gives "?" and 12:00:00; the next, 301, divides by 7 and gives "pts/0" and 13:01:07.
    std::snprintf(Columns, sizeof Columns, "%7d %-8s %02d:%02d:%02d ", Pid, Pid % 7 ? "?" : "pts/0", Pid % 24,
                  Pid % 60, (Pid * 7) % 60);
    Lines.push_back(Columns + Name);
    Pid += 1 + Pid % 3;
  }
  return Lines;
}

// Called with Lock held.
std::vector<std::string> TFakeCommands::RunDoNotDisturb(const std::string& CommandLine, bool Capture)
{
  const bool Read = CommandLine == DoNotDisturbReadCommand;
  const bool Fails = NotifyFails || (Read && DoNotDisturb.empty());
  Calls.push_back({CommandLine, Capture, Fails});
  if (Fails)
    throw std::runtime_error(CompositorError);
  if (Read)
    return {DoNotDisturb};
  // Run passes only four commands here, so what is neither read, on nor off is the removal: it
  // empties the value, and the next read fails.
  DoNotDisturb = CommandLine == DoNotDisturbOnCommand ? "true" : CommandLine == DoNotDisturbOffCommand ? "false" : "";
  return {};
}

std::vector<std::string> TFakeCommands::Run(const std::string& CommandLine, bool Capture)
{
  const bool Ps = CommandLine == ProcessListCommand;
  if (Ps) {
    std::unique_lock<std::mutex> Waits(GateLock);
    ++Waiting;
    Gate.wait_for(Waits, std::chrono::seconds(10), [this] { return !Held; });
    --Waiting;
  }
  // Taken only once the wait is over and GateLock released. PsFails is read later still, so a test
  // can flip it while ps is held and this run will see it.
  const std::lock_guard<std::mutex> Hold(Lock);
  for (const char* Command : {DoNotDisturbReadCommand, DoNotDisturbOnCommand,
                              DoNotDisturbOffCommand, DoNotDisturbRemoveCommand})
    if (CommandLine == Command)
      return RunDoNotDisturb(CommandLine, Capture);
  const bool Off = CommandLine == CompositingOffCommand;
  const bool On = CommandLine == CompositingOnCommand;
  const bool Read = CommandLine == CompositingReadCommand;
  const bool List = CommandLine == CompositingListCommand;
  // xfconf-query fails to read a property never set, and to set one unless
  // told to create it.
  const bool Unmade = Setting.empty() && CommandLine.find(" -n ") == std::string::npos;
  // A command that is none of the five falls through to true, so it is recorded as having thrown.
  const bool Fails = Ps ? PsFails.load() : Off ? OffFails || Unmade : On ? OnFails || Unmade
                                  : Read ? ReadFails || Setting.empty() : List ? ReadFails.load() : true;
  // Recorded before any throw, so that failed commands stay in Calls too; TTickInvariants reads
  // Threw from there.
  Calls.push_back({CommandLine, Capture, Fails});
  if (!Ps && !Off && !On && !Read && !List)
    throw std::runtime_error("Executable not found: \"" + CommandLine + "\"");
  if (Fails)
    throw std::runtime_error(Ps ? PsError : CompositorError);
  if (Ps)
    return Output ? *Output : PsListing(Running, Header);
  if (Read)
    return {Setting};
  if (List)
    return Setting.empty() ? std::vector<std::string>{"/general/theme"}
                           : std::vector<std::string>{"/general/theme", "/general/use_compositing"};
  // Only a switch that worked gets here; a failed one leaves Setting and Timeline as they were.
  Setting = Off ? "false" : "true";
  if (Timeline)
    Timeline->push_back(Off ? "cmd: off" : "cmd: on");
  return {};
}

void TFakeCommands::HoldPs()
{
  const std::lock_guard<std::mutex> Waits(GateLock);
  Held = true;
}

void TFakeCommands::ReleasePs()
{
  {
    const std::lock_guard<std::mutex> Waits(GateLock);
    // Changed under GateLock so that a ps between testing Held and falling asleep cannot miss the
    // notification.
    Held = false;
  }
  Gate.notify_all();
}

size_t TFakeCommands::PsHeld() const
{
  const std::lock_guard<std::mutex> Waits(GateLock);
  return Waiting;
}

size_t TFakeCommands::Runs(const std::string& CommandLine) const
{
  const std::lock_guard<std::mutex> Hold(Lock);
  size_t Count = 0;
  for (const TCall& Call : Calls)
    Count += Call.CommandLine == CommandLine;
  return Count;
}

std::vector<std::string> TFakeCommands::CommandLines() const
{
  const std::lock_guard<std::mutex> Hold(Lock);
  std::vector<std::string> Lines;
  for (const TCall& Call : Calls)
    Lines.push_back(Call.CommandLine);
  return Lines;
}
