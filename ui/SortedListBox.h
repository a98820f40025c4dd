#pragma once
#include "ui/Dispatch.h"

#include <deque>
#include <gtk/gtk.h>
#include <string>
#include <vector>

// A single-selection list that keeps its items sorted case-insensitively in
// the user's locale, equal items side by side. OnSelectionChange fires only
// for a selection the user makes, never for the program's own filling or
// clearing.
class TSortedListBox {
public:
  // Frame is the container shown and hidden with the list.
  TSortedListBox(GtkWidget* Frame, GtkTreeView* View);

  void Show();
  void Hide();
  bool Visible() const;
  void Clear();
  // Adds the items where each belongs, as one batch.
  void Add(const std::vector<std::string>& NewItems);
  std::vector<std::string> Items() const;
  // The selected item's text, "" when nothing is selected.
  std::string Selected() const;

  TAction OnSelectionChange;

private:
  GtkWidget* Frame;
  GtkTreeView* View;
  GtkListStore* Store;
  // The view is taking the keyboard focus now.
  bool TakingFocus = false;
  // Each row's sort key, kept where the row's pointer finds it.
  std::deque<std::string> Keys;
  bool Filling = false;
};
