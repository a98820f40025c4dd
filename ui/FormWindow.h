#pragma once
#include "ui/Dispatch.h"

#include <functional>
#include <gtk/gtk.h>
#include <string>

enum class TWindowState { Normal, Minimised };

// A top-level window with form-style events. OnShow runs each time the window
// goes from hidden to shown, before it reaches the screen, and may hide it
// again so that it never appears. OnWindowStateChange reports the window
// manager's normal/minimised changes of the shown window; other state bits
// (focus, stacking, withdrawal) are not window states here.
class TFormWindow {
public:
  TFormWindow(GtkWindow* Window, std::string Name);

  GtkWindow* Handle() const { return Window; }
  bool Visible() const;
  void Show();
  void Hide();
  void SetWindowState(TWindowState State);
  // Raises the window and gives it the input focus. Throws when the window is
  // hidden or disabled.
  void SetFocus();
  void Move(int Left, int Top);
  int Width() const;
  int Height() const;
  int ScreenWidth() const;
  int ScreenHeight() const;
  // Hides the window and ends the program's event loops, those of the
  // dialogs open now included.
  void Close();

  TAction OnShow;
  std::function<void(TWindowState)> OnWindowStateChange;
  // A key pressed anywhere in the window, before the focused control sees
  // it (a GDK key value); true when the key has been dealt with.
  std::function<bool(guint Key)> OnKeyDown;

private:
  static gboolean StateEvent(GtkWidget*, GdkEventWindowState* Event, gpointer Self);
  static gboolean KeyPressed(GtkWidget*, GdkEventKey* Event, gpointer Self);
  static gboolean DeleteEvent(GtkWidget*, GdkEvent*, gpointer Self);
  GtkWindow* Window;
  std::string Name;
  bool ShowPending = false;
};
