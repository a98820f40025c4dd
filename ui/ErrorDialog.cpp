#include "ui/ErrorDialog.h"

#include "ui/Dialogs.h"
#include "ui/ErrorText.h"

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
} // namespace

void ReportError(const std::string& Message, bool Quiet) noexcept
{
  if (DialogOpen)
    return;
  DialogOpen = true;
  // Messages may carry file names in any encoding; GTK only shows UTF-8.
  gchar* Text = g_utf8_make_valid(ErrorDialogText(Message).c_str(), -1);
  GtkWidget* Dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", Text);
  g_free(Text);
  const char* Program = g_get_prgname();
  gtk_window_set_title(GTK_WINDOW(Dialog), ErrorDialogTitle(Program ? Program : "").c_str());
  // Plain labels, not stock items: the text names the buttons "OK" and
  // "Cancel" in every locale, so must they.
  gtk_dialog_add_buttons(GTK_DIALOG(Dialog), "OK", GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
  PrepareDialog(GTK_WINDOW(Dialog));
  gtk_window_set_keep_above(GTK_WINDOW(Dialog), TRUE);
  if (Quiet) {
    gtk_window_set_focus_on_map(GTK_WINDOW(Dialog), FALSE);
    gtk_window_set_urgency_hint(GTK_WINDOW(Dialog), TRUE);
    g_signal_connect(Dialog, "focus-in-event", G_CALLBACK(Attended), nullptr);
  }
  const gint Response = gtk_dialog_run(GTK_DIALOG(Dialog));
  gtk_widget_destroy(Dialog);
  DialogOpen = false;
  if (Response == GTK_RESPONSE_CANCEL)
    std::exit(0);
}
