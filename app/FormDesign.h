#pragma once
#include <gtk/gtk.h>

// The main window's design, compiled into the program: its controls as the
// designer laid them out, then the looks a design file cannot say.

// Builds every control of the design. Throws when the design is missing or
// cannot be read.
GtkBuilder* LoadFormDesign();

// The design's control of that name.
GtkWidget* DesignControl(GtkBuilder* Design, const char* Name);

// The program's icon, the style of the design's classes (colours, fonts,
// sizes) and the keyboard focus order.
void StyleFormDesign(GtkBuilder* Design);
