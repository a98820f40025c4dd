/*
 * Wraps a GtkWindow as a form: methods drive the window, and three static handlers turn its
 * signals into the form's callbacks or its closing. They receive the form as user data and call
 * its code through Dispatch, so an exception ends in the error dialog instead of crossing GTK's
 * frames. Show and Hide share ShowPending, through which OnShow can cancel the showing it is part
 * of.
 */
#include "ui/FormWindow.h"

#include "ui/EventLoop.h"

#include <stdexcept>

TFormWindow::TFormWindow(GtkWindow* FormWindow, std::string FormName)
    : Window(FormWindow), Name(std::move(FormName))
{
  // The handlers keep this pointer, so the form must stay at its address for as long as the window
  // can emit signals.
  g_signal_connect(Window, "window-state-event", G_CALLBACK(StateEvent), this);
  g_signal_connect(Window, "delete-event", G_CALLBACK(DeleteEvent), this);
  g_signal_connect(Window, "key-press-event", G_CALLBACK(KeyPressed), this);
}

bool TFormWindow::Visible() const
{
  return gtk_widget_get_visible(GTK_WIDGET(Window));
}

void TFormWindow::Show()
{
  if (Visible()) {
    gtk_window_present_with_time(Window, gtk_get_current_event_time());
    return;
  }
  // Hide clears the flag: when OnShow calls it, ShowPending is false afterwards and the window is
  // never shown.
  ShowPending = true;
  if (OnShow)
    OnShow();
  if (ShowPending)
    gtk_widget_show(GTK_WIDGET(Window));
  ShowPending = false;
}

void TFormWindow::Hide()
{
  ShowPending = false;
  gtk_widget_hide(GTK_WIDGET(Window));
}

void TFormWindow::SetWindowState(TWindowState State)
{
  if (State == TWindowState::Minimised)
    gtk_window_iconify(Window);
  else
    gtk_window_deiconify(Window);
}

void TFormWindow::SetFocus()
{
  if (!Visible() || !gtk_widget_is_sensitive(GTK_WIDGET(Window)))
    throw std::runtime_error(Name + ": Can not focus");
  gtk_window_present_with_time(Window, gtk_get_current_event_time());
}

void TFormWindow::Move(int Left, int Top)
{
  gtk_window_move(Window, Left, Top);
}

int TFormWindow::Width() const
{
  int W = 0, H = 0;
  gtk_window_get_size(Window, &W, &H);
  return W;
}

int TFormWindow::Height() const
{
  int W = 0, H = 0;
  gtk_window_get_size(Window, &W, &H);
  return H;
}

// The whole X screen, all monitors together: the root window's size.
int TFormWindow::ScreenWidth() const
{
  return gdk_window_get_width(gdk_screen_get_root_window(gtk_window_get_screen(Window)));
}

int TFormWindow::ScreenHeight() const
{
  return gdk_window_get_height(gdk_screen_get_root_window(gtk_window_get_screen(Window)));
}

void TFormWindow::Close()
{
  gtk_widget_hide(GTK_WIDGET(Window));
  // A dialog that waits for its answer now runs a loop of its own, inside
  // the main one: quitting only the innermost would leave the program up.
  EndEventLoops();
}

gboolean TFormWindow::StateEvent(GtkWidget*, GdkEventWindowState* Event, gpointer Self)
{
  TFormWindow* Form = static_cast<TFormWindow*>(Self);
  const int Relevant = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN;
  // Minimising puts ICONIFIED in both masks and reports Minimised; restoring leaves it in
  // changed_mask alone and reports Normal. A mere focus change has neither relevant bit in
  // changed_mask and is dropped.
  if ((Event->changed_mask & Relevant) == 0
      || (Event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) != 0 || !Form->OnWindowStateChange)
    return FALSE;
  const TWindowState State = (Event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0
                                 ? TWindowState::Minimised
                                 : TWindowState::Normal;
  Dispatch([Form, State] { Form->OnWindowStateChange(State); });
  return FALSE;
}

gboolean TFormWindow::KeyPressed(GtkWidget*, GdkEventKey* Event, gpointer Self)
{
  TFormWindow* Form = static_cast<TFormWindow*>(Self);
  if (!Form->OnKeyDown)
    return FALSE;
  // Stays false when OnKeyDown throws, so the key then goes on to GTK's own handling.
  bool Handled = false;
  const guint Key = Event->keyval;
  Dispatch([Form, Key, &Handled] { Handled = Form->OnKeyDown(Key); });
  return Handled;
}

gboolean TFormWindow::DeleteEvent(GtkWidget*, GdkEvent*, gpointer Self)
{
  Dispatch([Self] { static_cast<TFormWindow*>(Self)->Close(); });
  // TRUE keeps GTK from destroying the window, so Window stays valid after Close has hidden it.
  return TRUE;
}
