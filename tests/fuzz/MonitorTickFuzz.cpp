// A run of monitor ticks against the fake ps and xfconf-query driven by the
// fuzz bytes: changing listings and watch lists (empty lines, duplicates,
// more names than the table holds) and commands that sometimes fail. Each
// tick is held to the invariants the soak checks too.
#include "monitor/MonitorTick.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakeCommands.h"
#include "tests/support/TickInvariants.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct TTickRecord {
  std::vector<std::string> WatchList, Running;
  bool PsFails, OffFails, OnFails;
  std::vector<TFakeCommands::TCall> Calls;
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
    for (const TFakeCommands::TCall& Call : R.Calls)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  std::vector<std::string> Pool{"", "glxgears", "game1", "игрушкаигра", "игрушка?"};
  for (size_t I = Data.ConsumeIntegralInRange<size_t>(0, 5); I > 0; --I) {
    Pool.push_back(Data.ConsumeRandomLengthString(24));
    // A name longer than ps shows comes with what ps shows of it, so that
    // a list line of the whole name can meet its process.
    if (Pool.back().size() > 15)
      Pool.push_back(AsPsPrints(Pool.back()));
  }

  TFakeCommands Runner;
  TTickInvariants Invariants;
  std::vector<std::string> WatchList;
  std::vector<TTickRecord> History;

  for (int Tick = 0; Tick < 48 && Data.remaining_bytes() > 0; ++Tick) {
    if (Data.ConsumeBool())
      WatchList = Names(Data, Pool);
    if (Data.ConsumeBool())
      Runner.Running = Names(Data, Pool);
    const uint8_t Failures = Data.ConsumeIntegral<uint8_t>();
    Runner.PsFails = (Failures & 0x07) == 0;
    Runner.OffFails = (Failures & 0x18) == 0;
    Runner.OnFails = (Failures & 0x60) == 0;
    // Usually the real header; sometimes a line naming a watched program,
    // which must still be taken for the header.
    Runner.Header = (Failures & 0x80) && !WatchList.empty() ? PsListing({WatchList.front()})[1] : PsHeader;

    const std::vector<std::string> Broken = Invariants.Tick(WatchList, Runner);
    History.push_back({WatchList, Runner.Running, Runner.PsFails, Runner.OffFails, Runner.OnFails, Runner.Calls,
                       Invariants.GameMode().On(), UsedRowNames(Invariants.GameMode().KnownProcesses())});
    if (!Broken.empty())
      Fail(Broken.front().c_str(), Story(History));
  }
  return 0;
}
