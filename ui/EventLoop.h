#pragma once
#include <gtk/gtk.h>

// The program's event loops: the main one, and the nested ones in which a
// dialog waits for its answer. Ending the program ends them all, so that a
// dialog open at the time gives up its wait (answered with
// GTK_RESPONSE_NONE) and the main loop returns to the way out.

// Runs the main loop until EndEventLoops; returns at once when that was
// asked before (from a dialog during start-up, say).
void RunEventLoop();

// Ends every loop that runs now, innermost first; no loop runs after it.
void EndEventLoops();

// Shows Dialog and waits, in a nested loop, until it is answered, closed
// or destroyed, or the program ends. Unlike gtk_dialog_run it neither makes
// the dialog modal nor holds the input: the caller chooses both.
gint WaitForAnswer(GtkDialog* Dialog);
