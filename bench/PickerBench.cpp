// The picker's fill time for 1,000 and 5,000 names in a real list widget
// (needs a display: run under Xvfb). Prints the growth beside n log n.
#include "ui/SortedListBox.h"

#include <gtk/gtk.h>

#include <ctime>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(int Count)
{
  std::mt19937 Random(42);
  std::vector<std::string> Result;
  const char* Stems[] = {"kworker/", "Xorg", "bash", "glxgears", "steam", "Web Content", "игра", "sshd"};
  for (int I = 0; I < Count; ++I)
    Result.push_back(Stems[Random() % 8] + std::to_string(Random() % 100000));
  return Result;
}

// Processor time, so other work on the machine does not count.
double CpuSeconds()
{
  timespec Now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

double FillSeconds(int Count, int Runs)
{
  GtkWidget* Frame = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* View = gtk_tree_view_new();
  gtk_container_add(GTK_CONTAINER(Frame), View);
  TSortedListBox List(Frame, GTK_TREE_VIEW(View));
  const std::vector<std::string> Items = Names(Count);
  double Best = 1e9;
  for (int R = 0; R < Runs; ++R) {
    const double Start = CpuSeconds();
    List.Clear();
    List.Add(Items);
    Best = std::min(Best, CpuSeconds() - Start);
  }
  gtk_widget_destroy(Frame);
  return Best;
}

} // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  if (argc > 1) {
    // One fill of the given size, for instruction counts under callgrind.
    FillSeconds(std::atoi(argv[1]), 1);
    return 0;
  }
  const double Small = FillSeconds(1000, 25);
  const double Large = FillSeconds(5000, 25);
  const double NLogN = (5000 * std::log(5000.0)) / (1000 * std::log(1000.0));
  std::printf("picker fill, 1000 names: %.2f ms CPU (best of 25)\n", Small * 1e3);
  std::printf("picker fill, 5000 names: %.2f ms CPU (best of 25)\n", Large * 1e3);
  std::printf("growth 5000/1000: %.2f (n log n would give %.2f, n^2 %.0f)\n", Large / Small, NLogN, 25.0);
  return 0;
}
