// The picker's fill time for 1,000 and 5,000 names in a real list widget
// (needs a display: run under Xvfb). Prints the growth beside n log n.
#include "ui/SortedListBox.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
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

double FillSeconds(int Count, int Runs)
{
  GtkWidget* Frame = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* View = gtk_tree_view_new();
  gtk_container_add(GTK_CONTAINER(Frame), View);
  TSortedListBox List(Frame, GTK_TREE_VIEW(View));
  const std::vector<std::string> Items = Names(Count);
  double Best = 1e9;
  for (int R = 0; R < Runs; ++R) {
    const auto Start = std::chrono::steady_clock::now();
    List.Clear();
    List.Add(Items);
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  gtk_widget_destroy(Frame);
  return Best;
}

} // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  const double Small = FillSeconds(1000, 5);
  const double Large = FillSeconds(5000, 5);
  const double NLogN = (5000 * std::log(5000.0)) / (1000 * std::log(1000.0));
  std::printf("picker fill, 1000 names: %.2f ms\n", Small * 1e3);
  std::printf("picker fill, 5000 names: %.2f ms\n", Large * 1e3);
  std::printf("growth 5000/1000: %.2f (n log n would give %.2f, n^2 %.0f)\n", Large / Small, NLogN, 25.0);
  return 0;
}
