#include "ui/ErrorDialog.h"

#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "rules/ErrorText.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace {
bool DialogOpen = false;
}

bool ErrorDialogOpen()
{
  return DialogOpen;
}

namespace {

gboolean Attended(GtkWidget* Dialog, GdkEvent*, gpointer)
{
  gtk_window_set_urgency_hint(GTK_WINDOW(Dialog), FALSE);
  return FALSE;
}

// Puts a dialog that opened in the background under the user's other
// windows once the window manager has it: when the game ends, the focus goes
// back where it was, not to the dialog.
gboolean Lowered(GtkWidget* Dialog, GdkEvent*, gpointer)
{
  gdk_window_lower(gtk_widget_get_window(Dialog));
  return FALSE;
}

// Shows Dialog without taking the keyboard and waits for its answer. It
// asks for attention with the urgency hint until it has the focus, and is
// listed in the panel's task list (GTK leaves message dialogs out of it).
// It is neither kept above the game nor modal for the window manager, as
// xfwm4 gives the focus to a window that is modal when it maps; within the
// program it holds the input as a modal dialog does.
gint ShowQuietly(GtkWidget* Dialog)
{
  gtk_window_set_modal(GTK_WINDOW(Dialog), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(Dialog), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(Dialog), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(Dialog), FALSE);
  // Set before the window exists, the hint would never reach it.
  gtk_widget_realize(Dialog);
  gtk_window_set_urgency_hint(GTK_WINDOW(Dialog), TRUE);
  g_signal_connect(Dialog, "focus-in-event", G_CALLBACK(Attended), nullptr);
  g_signal_connect(Dialog, "map-event", G_CALLBACK(Lowered), nullptr);
  gtk_grab_add(Dialog);
  const gint Response = WaitForAnswer(GTK_DIALOG(Dialog));
  gtk_grab_remove(Dialog);
  return Response;
}

} // namespace

void ReportError(const std::string& Message, bool Quiet) noexcept
{
  // Also where a terminal or the session's log keeps it, after the dialog
  // has gone.
  const char* Program = g_get_prgname();
  g_printerr("%s: %s\n", Program ? Program : "tarvelin", Message.c_str());
  if (DialogOpen)
    return;
  DialogOpen = true;
  // Messages may carry file names in any encoding; GTK only shows UTF-8.
  gchar* Text = g_utf8_make_valid(ErrorDialogText(Message).c_str(), -1);
  GtkWidget* Dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", Text);
  g_free(Text);
  gtk_window_set_title(GTK_WINDOW(Dialog), ErrorDialogTitle(Program ? Program : "").c_str());
  // Plain labels, not stock items: the text names the buttons "OK" and
  // "Cancel" in every locale, so must they.
  gtk_dialog_add_buttons(GTK_DIALOG(Dialog), "OK", GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
  PrepareDialog(GTK_WINDOW(Dialog));
  gint Response;
  if (Quiet) {
    Response = ShowQuietly(Dialog);
  } else {
    gtk_window_set_keep_above(GTK_WINDOW(Dialog), TRUE);
    Response = WaitForAnswer(GTK_DIALOG(Dialog));
  }
  gtk_widget_destroy(Dialog);
  DialogOpen = false;
  if (Response == GTK_RESPONSE_CANCEL)
    std::exit(0);
}
