#include "ui/ErrorDialog.h"

#include "ui/Dialogs.h"
#include "shell/ErrorText.h"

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

gboolean Mapped(GtkWidget*, GdkEvent*, gpointer Flag)
{
  *static_cast<bool*>(Flag) = true;
  return FALSE;
}

void Answered(GtkDialog*, gint Response, gpointer Into)
{
  *static_cast<gint*>(Into) = Response;
}

// Shows Dialog without taking the keyboard, urgent until it has the focus.
// xfwm4 gives the focus to a window that is modal when it maps, whatever the
// window asks: so it maps first and becomes modal (in gtk_dialog_run) once
// the window manager has shown it. Returns an answer given meanwhile, or
// GTK_RESPONSE_NONE.
gint ShowQuietly(GtkWidget* Dialog)
{
  gtk_window_set_modal(GTK_WINDOW(Dialog), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(Dialog), FALSE);
  // Set before the window exists, the hint would never reach it.
  gtk_widget_realize(Dialog);
  gtk_window_set_urgency_hint(GTK_WINDOW(Dialog), TRUE);
  g_signal_connect(Dialog, "focus-in-event", G_CALLBACK(Attended), nullptr);
  bool Shown = false;
  gint Response = GTK_RESPONSE_NONE;
  const gulong OnMap = g_signal_connect(Dialog, "map-event", G_CALLBACK(Mapped), &Shown);
  const gulong OnResponse = g_signal_connect(Dialog, "response", G_CALLBACK(Answered), &Response);
  gtk_widget_show(Dialog);
  // Bounded, though a window manager shows it at once.
  const gint64 Until = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!Shown && Response == GTK_RESPONSE_NONE && g_get_monotonic_time() < Until)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  g_signal_handler_disconnect(Dialog, OnMap);
  g_signal_handler_disconnect(Dialog, OnResponse);
  return Response;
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
  gint Response = Quiet ? ShowQuietly(Dialog) : GTK_RESPONSE_NONE;
  if (Response == GTK_RESPONSE_NONE)
    Response = gtk_dialog_run(GTK_DIALOG(Dialog));
  gtk_widget_destroy(Dialog);
  DialogOpen = false;
  if (Response == GTK_RESPONSE_CANCEL)
    std::exit(0);
}
