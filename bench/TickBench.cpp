// One monitor tick's own cost beside the "ps -A" it runs: a fake ps prints a
// 5,000-process listing, the watch list has 1,000 lines. Prints the ratio
// measured in this run; asserts nothing.
#include "monitor/ExecCommand.h"
#include "monitor/MonitorTick.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

class TListingRunner : public TCommandRunner {
public:
  explicit TListingRunner(std::vector<std::string> Lines) : Listing(std::move(Lines)) {}
  std::vector<std::string> Run(const std::string& CommandLine, bool) override
  {
    return CommandLine == ProcessListCommand ? Listing : std::vector<std::string>{};
  }
  std::vector<std::string> Listing;
};

template <typename F> double SecondsPerRun(int Runs, F&& Body)
{
  const auto Start = std::chrono::steady_clock::now();
  for (int I = 0; I < Runs; ++I)
    Body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() / Runs;
}

} // namespace

int main(int argc, char** argv)
{
  const int Processes = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int ListLines = argc > 2 ? std::atoi(argv[2]) : 1000;
  const std::string Dir = g_dir_make_tmp("tarvelin-bench-XXXXXX", nullptr);

  std::vector<std::string> Listing{"    PID TTY          TIME CMD"};
  std::ofstream File(Dir + "/listing");
  File << Listing[0] << "\n";
  for (int I = 0; I < Processes; ++I) {
    Listing.push_back("  " + std::to_string(1000 + I) + " ?        00:00:01 process-" + std::to_string(I));
    File << Listing.back() << "\n";
  }
  File.close();
  std::ofstream(Dir + "/ps") << "#!/bin/sh\nexec cat '" << Dir << "/listing'\n";
  g_chmod((Dir + "/ps").c_str(), 0755);
  g_setenv("PATH", (Dir + ":" + g_getenv("PATH")).c_str(), TRUE);

  // Watched names that never run: the tick's worst case, every process
  // checked against the whole list and nothing switched.
  std::vector<std::string> WatchList;
  for (int I = 0; I < ListLines; ++I)
    WatchList.push_back("game-" + std::to_string(I));

  TListingRunner Runner(Listing);
  bool GameMode = false;
  TKnownProcesses Known;
  const auto Log = [](const std::string&) {};
  const int Runs = 50;
  const double Tick = SecondsPerRun(Runs, [&] { MonitorTick(WatchList, GameMode, Known, Runner, Log); });
  const double Ps = SecondsPerRun(Runs, [] { ExecCommand("ps -A", true, true); });

  std::printf("processes=%d list-lines=%d\n", Processes, ListLines);
  std::printf("tick's own cost: %.3f ms\n", Tick * 1e3);
  std::printf("fake ps -A run:  %.3f ms\n", Ps * 1e3);
  std::printf("ratio tick/ps:   %.3f\n", Tick / Ps);
  g_spawn_command_line_sync(("rm -rf " + Dir).c_str(), nullptr, nullptr, nullptr, nullptr);
  return 0;
}
