// A run of monitor ticks against a fake ps and xfconf-query driven by the
// fuzz bytes: changing listings and watch lists (empty lines, duplicates,
// more names than the table holds) and commands that sometimes fail.
#include "monitor/MonitorTick.h"
#include "monitor/ProcessName.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <stdexcept>

namespace {

struct TCall {
  std::string CommandLine;
  bool Capture;
  bool Threw;
};

class TFuzzRunner : public TCommandRunner {
public:
  std::vector<std::string> Listing;
  bool PsFails = false;
  bool OffFails = false;
  bool OnFails = false;
  std::vector<TCall> Calls;

  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    const bool Fails = CommandLine == ProcessListCommand      ? PsFails
                       : CommandLine == CompositingOffCommand ? OffFails
                       : CommandLine == CompositingOnCommand  ? OnFails
                                                              : true;
    Calls.push_back({CommandLine, Capture, Fails});
    Require(Fails || CommandLine == ProcessListCommand || CommandLine == CompositingOffCommand ||
                CommandLine == CompositingOnCommand,
            "only ps and the two compositor commands run", CommandLine);
    if (Fails)
      throw std::runtime_error("Command failed: " + CommandLine);
    return CommandLine == ProcessListCommand ? Listing : std::vector<std::string>{};
  }
};

struct TTickRecord {
  std::vector<std::string> WatchList, Running;
  bool PsFails, OffFails, OnFails;
  std::vector<TCall> Calls;
  bool GameMode;
  std::vector<std::string> Table;
};

// The ticks so far, to replay a failure in a unit test.
std::string Story(const std::vector<TTickRecord>& History)
{
  std::string Text;
  for (size_t Tick = 0; Tick < History.size(); ++Tick) {
    const TTickRecord& R = History[Tick];
    Text += "tick " + std::to_string(Tick) + ": watch " + Visible(R.WatchList) + "\n  running " +
            Visible(R.Running) + "\n  failing ps/off/on " + std::to_string(R.PsFails) +
            std::to_string(R.OffFails) + std::to_string(R.OnFails) + "; calls";
    for (const TCall& Call : R.Calls)
      Text += std::string(" [") +
              (Call.CommandLine == ProcessListCommand      ? "ps"
               : Call.CommandLine == CompositingOffCommand ? "off"
                                                           : "on") +
              (Call.Threw ? " threw]" : "]");
    Text += "\n  after: game mode " + std::to_string(R.GameMode) + ", table " + Visible(R.Table) + "\n";
  }
  return Text;
}

// Names from a small pool ("" and repeats included), and now and then a run
// of numbered ones, enough to fill the table.
std::vector<std::string> Names(FuzzedDataProvider& Data, const std::vector<std::string>& Pool)
{
  std::vector<std::string> Result;
  const size_t Picks = Data.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t I = 0; I < Picks; ++I)
    Result.push_back(Pool[Data.ConsumeIntegralInRange<size_t>(0, Pool.size() - 1)]);
  if (Data.ConsumeIntegralInRange<int>(0, 3) == 0) {
    const size_t First = Data.ConsumeIntegralInRange<size_t>(0, 60);
    const size_t Count = Data.ConsumeIntegralInRange<size_t>(0, 130);
    for (size_t I = First; I < First + Count; ++I)
      Result.push_back("game" + std::to_string(I));
  }
  // Shuffle a little: the pool picks were placed first.
  if (!Result.empty() && Data.ConsumeBool())
    std::swap(Result.front(), Result[Data.ConsumeIntegralInRange<size_t>(0, Result.size() - 1)]);
  return Result;
}

std::vector<std::string> TableNames(const TKnownProcesses& Known)
{
  std::vector<std::string> Used;
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
    if (!Known.Row(Row).Name.empty())
      Used.push_back(Known.Row(Row).Name);
  return Used;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  std::vector<std::string> Pool{"", "glxgears", "game1"};
  for (size_t I = Data.ConsumeIntegralInRange<size_t>(0, 5); I > 0; --I)
    Pool.push_back(Data.ConsumeRandomLengthString(12));

  TFuzzRunner Runner;
  TKnownProcesses Known;
  bool GameMode = false;
  // What the compositor was last told with success: off means game mode.
  bool CompositorOff = false;
  // A failed off leaves its program known with game mode off, and it is not
  // retried while that program runs (a unit test pins this down).
  bool AnOffFailed = false;
  std::vector<std::string> WatchList, Running;
  std::vector<TTickRecord> History;

  for (int Tick = 0; Tick < 48 && Data.remaining_bytes() > 0; ++Tick) {
    if (Data.ConsumeBool())
      WatchList = Names(Data, Pool);
    if (Data.ConsumeBool())
      Running = Names(Data, Pool);
    const uint8_t Failures = Data.ConsumeIntegral<uint8_t>();
    Runner.PsFails = (Failures & 0x07) == 0;
    Runner.OffFails = (Failures & 0x18) == 0;
    Runner.OnFails = (Failures & 0x60) == 0;
    // Usually the real header; sometimes a line naming a watched program,
    // which must still be taken for the header.
    Runner.Listing = {(Failures & 0x80) && !WatchList.empty() ? "    1 ?        00:00:00 " + WatchList.front()
                                                              : "    PID TTY          TIME CMD"};
    for (size_t I = 0; I < Running.size(); ++I)
      Runner.Listing.push_back("  " + std::to_string(100 + I) + " ?        00:00:01 " + Running[I]);
    Runner.Calls.clear();

    std::set<std::string> Watched, Present;
    for (const std::string& Line : WatchList)
      if (!Line.empty())
        Watched.insert(Line);
    for (size_t I = 1; I < Runner.Listing.size(); ++I) {
      const std::string Name = ExtractProcessName(Runner.Listing[I]);
      if (Watched.count(Name))
        Present.insert(Name);
    }
    const bool GameModeBefore = GameMode;
    const std::vector<std::string> TableBefore = TableNames(Known);
    const std::set<std::string> KnownBefore(TableBefore.begin(), TableBefore.end());
    std::set<std::string> Newcomers;
    for (const std::string& Name : Present)
      if (!KnownBefore.count(Name))
        Newcomers.insert(Name);

    bool Threw = false;
    TTickOutcome Outcome = TTickOutcome::Checked;
    try {
      Outcome = MonitorTick(WatchList, GameMode, Known, Runner, [](const std::string&) {});
    } catch (const std::runtime_error&) {
      Threw = true;
    }

    History.push_back({WatchList, Running, Runner.PsFails, Runner.OffFails, Runner.OnFails, Runner.Calls,
                       GameMode, TableNames(Known)});
    auto Check = [&](bool Holds, const char* Invariant) {
      Require(Holds, Invariant, Holds ? "" : Story(History));
    };

    Check(Threw == (!Runner.Calls.empty() && Runner.Calls.back().Threw),
          "a tick throws exactly when its last command failed");

    if (WatchList.empty()) {
      Check(Outcome == TTickOutcome::StopMonitoring && Runner.Calls.empty(),
            "an empty list stops monitoring without running anything");
      Check(GameMode == GameModeBefore && TableNames(Known) == TableBefore, "an empty list changes nothing");
      continue;
    }
    Check(Threw || Outcome == TTickOutcome::Checked, "a list with lines is checked");
    Check(!Runner.Calls.empty() && Runner.Calls.front().CommandLine == ProcessListCommand &&
              Runner.Calls.front().Capture,
          "each check starts by capturing ps");
    Check(Runner.Calls.size() <= 2, "at most one compositor switch per tick");

    bool OffTried = false, OnTried = false;
    for (size_t I = 1; I < Runner.Calls.size(); ++I) {
      const TCall& Call = Runner.Calls[I];
      Check(Call.CommandLine != ProcessListCommand && !Call.Capture, "compositor commands run uncaptured");
      const bool Off = Call.CommandLine == CompositingOffCommand;
      (Off ? OffTried : OnTried) = true;
      if (Call.Threw) {
        AnOffFailed = AnOffFailed || Off;
        continue;
      }
      Check(Off != CompositorOff, "successful off and on commands alternate, off first");
      CompositorOff = Off;
    }
    Check(GameMode == CompositorOff, "game mode is what the compositor was last told");

    if (Runner.PsFails) {
      Check(TableNames(Known) == TableBefore, "a failed ps forgets nothing");
      continue;
    }
    Check(OffTried == (!GameModeBefore && !Newcomers.empty()),
          "off is tried exactly when a watched program appears outside game mode");
    Check(OnTried == (GameModeBefore && Present.empty()),
          "on is tried exactly when no watched program runs any more in game mode");
    if (Threw)
      continue;

    const std::vector<std::string> Table = TableNames(Known);
    const std::set<std::string> Held(Table.begin(), Table.end());
    Check(Held.size() == Table.size(), "the table holds each name once");
    for (const std::string& Name : Table)
      Check(Present.count(Name) == 1, "the table holds only watched programs that run");
    std::set<std::string> Needed = KnownBefore;
    Needed.insert(Present.begin(), Present.end());
    if (Needed.size() <= TKnownProcesses::RowCount)
      Check(Held == Present, "with room, every watched program that runs is in the table");
    for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
      Check(Known.Row(Row).Seen == (Known.Row(Row).Name.empty() ? "" : "1"),
            "after a check exactly the used rows are marked seen");
    Check(!Known.Empty() || !GameMode, "an empty table means game mode is off");
    if (!AnOffFailed)
      Check(GameMode == !Known.Empty(), "game mode is on exactly while the table holds a program");
  }
  return 0;
}
