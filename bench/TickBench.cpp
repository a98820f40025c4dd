// One monitor tick's own cost: how it grows with the listing and the watch
// list, and beside the "ps -A" it runs (a fake ps printing 5,000 processes,
// a 1,000-line list). Prints ratios measured in this run; asserts nothing.
#include "monitor/ExecCommand.h"
#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

template <typename F> double SecondsPerRun(int Runs, F&& Body)
{
  const auto Start = std::chrono::steady_clock::now();
  for (int I = 0; I < Runs; ++I)
    Body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() / Runs;
}

// The tick's own cost (the listing is handed over ready, no child) for a
// listing of Processes lines and a watch list of ListLines names that never
// run: every process is checked and nothing switches.
double OwnTickSeconds(int Processes, int ListLines, std::vector<std::string>* ListingOut = nullptr)
{
  std::vector<std::string> Names;
  for (int I = 0; I < Processes; ++I)
    Names.push_back("process-" + std::to_string(I));
  const std::vector<std::string> Listing = PsListing(Names);
  std::vector<std::string> WatchList;
  for (int I = 0; I < ListLines; ++I)
    WatchList.push_back("game-" + std::to_string(I));
  if (ListingOut)
    *ListingOut = Listing;
  // The listing is made once: formatting it is no part of a tick.
  TFakeCommands Runner;
  Runner.Output = Listing;
  TGameMode Mode;
  const auto Log = [](const std::string&) {};
  double Best = 1e9;
  for (int Round = 0; Round < 5; ++Round)
    Best = std::min(Best, SecondsPerRun(20, [&] { Mode.Tick(WatchList, Runner, Log); }));
  return Best;
}

} // namespace

int main()
{
  std::printf("one tick's own cost (best of 5 x 20 ticks):\n");
  const int Sizes[][2] = {{500, 10}, {500, 1000}, {5000, 10}, {5000, 1000}};
  double Base = 0;
  for (const auto& Size : Sizes) {
    const double Seconds = OwnTickSeconds(Size[0], Size[1]);
    if (Base == 0)
      Base = Seconds;
    std::printf("  %5d processes, %5d list lines: %8.3f ms  x%5.1f  (processes+lines x%5.1f, "
                "processes*lines x%6.0f)\n",
                Size[0], Size[1], Seconds * 1e3, Seconds / Base,
                (Size[0] + Size[1]) / double(Sizes[0][0] + Sizes[0][1]),
                (double(Size[0]) * Size[1]) / (double(Sizes[0][0]) * Sizes[0][1]));
  }

  // Beside the fake "ps -A" that prints the 5,000-line listing.
  std::vector<std::string> Listing;
  const double Tick = OwnTickSeconds(5000, 1000, &Listing);
  const std::string Dir = g_dir_make_tmp("tarvelin-bench-XXXXXX", nullptr);
  std::ofstream File(Dir + "/listing");
  for (const std::string& Line : Listing)
    File << Line << "\n";
  File.close();
  std::ofstream(Dir + "/ps") << "#!/bin/sh\nexec cat '" << Dir << "/listing'\n";
  g_chmod((Dir + "/ps").c_str(), 0755);
  g_setenv("PATH", (Dir + ":" + g_getenv("PATH")).c_str(), TRUE);
  const double Ps = SecondsPerRun(50, [] { ExecCommand("ps -A", true); });
  std::printf("5000 processes, 1000 lines: tick's own cost %.3f ms, the fake ps -A run %.3f ms, "
              "ratio %.3f\n", Tick * 1e3, Ps * 1e3, Tick / Ps);
  g_unlink((Dir + "/ps").c_str());
  g_unlink((Dir + "/listing").c_str());
  g_rmdir(Dir.c_str());
  return 0;
}
