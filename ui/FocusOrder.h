#pragma once
#include <gtk/gtk.h>

#include <vector>

// Tab and Shift+Tab move the keyboard focus through Container's Controls in
// the order given (backwards for Shift+Tab), skipping those hidden or
// disabled, instead of GTK's order by position on the screen. Other
// directions (arrow keys) keep GTK's own handling.
void SetFocusOrder(GtkContainer* Container, std::vector<GtkWidget*> Controls);
