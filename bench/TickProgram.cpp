// The real program with a fast timer, for measuring what a tick costs as a
// whole (the program and the ps it runs) and whether memory grows over many
// ticks. Starts like tarvelin (list beside the executable, hidden in the
// tray), then ticks every IntervalMs and quits after the last measurement.
//
//   tarvelin-tickbench <ticks> [interval-ms] [floor-program]
//
// Prints the CPU time of the program and its children per tick beside the
// floor: a bare "ps -A" that a small separate process (tarvelin-psfloor,
// beside this one unless given) starts and reads through a pipe, once after
// each tick, so both run in the same window of time. Starting ps from this
// large GTK process costs what it costs; the floor does not share it. Also
// the resident size after warm-up and at the end.
#include "rules/ProgramDir.h"
#include "app/Unit1.h"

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
FILE* ToFloor = nullptr;
FILE* FromFloor = nullptr;

// One bare ps run by the floor process; its CPU seconds.
double FloorRun()
{
  double Seconds = -1;
  if (std::fputs("run\n", ToFloor) < 0 || std::fflush(ToFloor) != 0 || std::fscanf(FromFloor, "%lf", &Seconds) != 1
      || Seconds < 0) {
    std::fprintf(stderr, "the floor process failed\n");
    std::exit(2);
  }
  return Seconds;
}

} // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  TotalTicks = argc > 1 ? std::atoi(argv[1]) : 24;
  const guint IntervalMs = argc > 2 ? static_cast<guint>(std::atoi(argv[2])) : 100;
  WarmUp = TotalTicks / 10 > 2 ? TotalTicks / 10 : 2;
  const std::string Floor = argc > 3 ? argv[3] : RunningProgramDir() + "tarvelin-psfloor";

  // The floor starts before the program's window exists, from a process
  // still small; it then stays for the whole run.
  gchar* FloorArgv[] = {const_cast<gchar*>(Floor.c_str()), nullptr};
  gint FloorIn = -1, FloorOut = -1;
  GError* Error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, FloorArgv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &FloorIn,
                                &FloorOut, nullptr, &Error)) {
    std::fprintf(stderr, "cannot start %s: %s\n", Floor.c_str(), Error->message);
    return 2;
  }
  ToFloor = fdopen(FloorIn, "w");
  FromFloor = fdopen(FloorOut, "r");

  Form1 = new TForm1();
  Dispatch([] { Form1->FormCreate(); });
  Dispatch([] { Form1->Window.Show(); });
  if (!Form1->Timer1.Enabled()) {
    std::fprintf(stderr, "no watch list beside the program: nothing ticks\n");
    return 2;
  }
  Form1->Timer1.SetInterval(IntervalMs);
  const TAction Tick = Form1->Timer1.OnTimer;
  // A check runs on its own thread and the timer waits for it, so the CPU
  // spent between two firings is one whole check with its ps. Each measured
  // check is followed by one floor run, so both see the same machine at the
  // same moment.
  Form1->Timer1.OnTimer = [Tick] {
    static double Start = 0, SelfStart = 0;
    ++Ticks;
    if (Ticks > WarmUp) {
      PsCpu += FloorRun();
      ++Measured;
    }
    if (Ticks == WarmUp) {
      WarmRss = ResidentKiB();
      Start = CpuSeconds(true, true);
      SelfStart = CpuSeconds(true, false);
    }
    if (Ticks == TotalTicks) {
      TickCpu = CpuSeconds(true, true) - Start;
      SelfCpu = CpuSeconds(true, false) - SelfStart;
      gtk_main_quit();
      return;
    }
    Tick();
  };
  gtk_main();

  const long EndRss = ResidentKiB();
  std::fclose(ToFloor); // the floor ends at the end of its input
  std::fclose(FromFloor);
  std::printf("ticks measured: %d (after %d to warm up), interval %u ms\n", Measured, WarmUp, IntervalMs);
  std::printf("CPU per tick, program + children: %.3f ms\n", TickCpu / Measured * 1e3);
  std::printf("  of which the program itself:    %.3f ms\n", SelfCpu / Measured * 1e3);
  std::printf("CPU per bare ps -A, separate process: %.3f ms\n", PsCpu / Measured * 1e3);
  std::printf("tick cost ratio: %.3f\n", TickCpu / PsCpu);
  std::printf("resident size after warm-up: %ld KiB, at the end: %ld KiB, growth: %ld KiB\n",
              WarmRss, EndRss, EndRss - WarmRss);
  return 0;
}
