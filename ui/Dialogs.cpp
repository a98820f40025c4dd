/*
 * Remembers one window as the owner and places dialogs relative to it, or on the screen while it
 * is hidden or gone.
 */
#include "ui/Dialogs.h"

#include "ui/EventLoop.h"

#include <gtk/gtk.h>

namespace {
GtkWindow* Owner = nullptr;
}

void RegisterForm(GtkWindow* Window)
{
  if (Owner)
    return;
  Owner = Window;
  // GLib sets Owner to null when the window is finalised, so PrepareDialog never meets a dangling
  // pointer and a later form may register.
  g_object_add_weak_pointer(G_OBJECT(Owner), reinterpret_cast<gpointer*>(&Owner));
}

void PrepareDialog(GtkWindow* Dialog)
{
  if (Owner && gtk_widget_get_visible(GTK_WIDGET(Owner))) {
    gtk_window_set_transient_for(Dialog, Owner);
    gtk_window_set_position(Dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(Dialog, GTK_WIN_POS_CENTER);
  }
}

void ShowInformation(const std::string& Text)
{
  // Passing Text through "%s" keeps percent signs in it from being read as a format.
  GtkWidget* Dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", Text.c_str());
  // A plain label, not a stock item that a locale would translate.
  gtk_dialog_add_button(GTK_DIALOG(Dialog), "OK", GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(Dialog), "");
  PrepareDialog(GTK_WINDOW(Dialog));
  WaitForAnswer(GTK_DIALOG(Dialog));
  gtk_widget_destroy(Dialog);
}
