// The real program with a fast timer, for measuring what a tick costs as a
// whole (the program and the ps it runs) and whether memory grows over many
// ticks. Starts like tarvelin (list beside the executable, hidden in the
// tray), then ticks every IntervalMs and quits after the last measurement.
//
//   tarvelin-tickbench <ticks> [interval-ms]
//
// Prints the CPU time of the program and its children per tick beside a bare
// "ps -A" run after each tick, and the resident size after warm-up and at
// the end.
#include "app/Unit1.h"
#include "monitor/ExecCommand.h"

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double Seconds(const timeval& T)
{
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) * 1e-6;
}

// CPU time of this process and of its children that have ended.
double CpuSeconds(bool Self, bool Children)
{
  rusage Usage{};
  double Total = 0;
  if (Self) {
    getrusage(RUSAGE_SELF, &Usage);
    Total += Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
  }
  if (Children) {
    getrusage(RUSAGE_CHILDREN, &Usage);
    Total += Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
  }
  return Total;
}

long ResidentKiB()
{
  std::ifstream Status("/proc/self/status");
  std::string Key;
  while (Status >> Key) {
    if (Key == "VmRSS:") {
      long Value = 0;
      Status >> Value;
      return Value;
    }
    Status.ignore(1 << 12, '\n');
  }
  return -1;
}

int Ticks = 0;
int TotalTicks = 0;
int WarmUp = 0;
int Measured = 0;
double TickCpu = 0;
double SelfCpu = 0;
double PsCpu = 0;
long WarmRss = 0;

} // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  TotalTicks = argc > 1 ? std::atoi(argv[1]) : 24;
  const guint IntervalMs = argc > 2 ? static_cast<guint>(std::atoi(argv[2])) : 100;
  WarmUp = TotalTicks / 10 > 2 ? TotalTicks / 10 : 2;

  Form1 = new TForm1();
  Dispatch([] { Form1->FormCreate(); });
  Dispatch([] { Form1->Window.Show(); });
  if (!Form1->Timer1.Enabled()) {
    std::fprintf(stderr, "no watch list beside the program: nothing ticks\n");
    return 2;
  }
  Form1->Timer1.SetInterval(IntervalMs);
  const TAction Tick = Form1->Timer1.OnTimer;
  // Each measured tick is followed by one bare ps run, so both see the same
  // machine at the same moment.
  Form1->Timer1.OnTimer = [Tick] {
    ++Ticks;
    if (Ticks == WarmUp)
      WarmRss = ResidentKiB();
    const bool Measuring = Ticks > WarmUp;
    const double Start = CpuSeconds(true, true), SelfStart = CpuSeconds(true, false);
    Tick();
    if (Measuring) {
      TickCpu += CpuSeconds(true, true) - Start;
      SelfCpu += CpuSeconds(true, false) - SelfStart;
      const double PsStart = CpuSeconds(false, true);
      ExecCommand("ps -A", true, true);
      PsCpu += CpuSeconds(false, true) - PsStart;
      ++Measured;
    }
    if (Ticks == TotalTicks)
      gtk_main_quit();
  };
  gtk_main();

  const long EndRss = ResidentKiB();
  std::printf("ticks measured: %d (after %d to warm up), interval %u ms\n", Measured, WarmUp, IntervalMs);
  std::printf("CPU per tick, program + children: %.3f ms\n", TickCpu / Measured * 1e3);
  std::printf("  of which the program itself:    %.3f ms\n", SelfCpu / Measured * 1e3);
  std::printf("CPU per bare ps -A:               %.3f ms\n", PsCpu / Measured * 1e3);
  std::printf("tick cost ratio: %.3f\n", TickCpu / PsCpu);
  std::printf("resident size after warm-up: %ld KiB, at the end: %ld KiB, growth: %ld KiB\n",
              WarmRss, EndRss, EndRss - WarmRss);
  return 0;
}
