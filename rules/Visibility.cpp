/*
 * Turns one window event into a set of actions, without touching the window. The caller keeps the
 * three flags between calls: a tray click sets Restoring, a normal report clears it, and in
 * between a minimised report hides nothing.
 */
#include "rules/Visibility.h"

TVisibilityActions DecideVisibility(TVisibilityEvent Event, bool& FirstShow, bool& Restoring,
                                    bool& IgnoreStateChange, TSize Screen, TSize Window)
{
  TVisibilityActions Actions;
  switch (Event) {
  case TVisibilityEvent::Shown:
    // Always near the bottom-right corner, clear of a bottom panel.
    Actions.Move = true;
    // A 495x322 window on a 1280x1024 screen goes to 765, 622.
    Actions.Left = Screen.Width - Window.Width - 20;
    Actions.Top = Screen.Height - Window.Height - 80;
    // The very first show happens at start-up: the window never appears.
    if (FirstShow) {
      FirstShow = false;
      Actions.Minimise = true;
      Actions.Hide = true;
    }
    break;
  case TVisibilityEvent::ReportedNormal:
  case TVisibilityEvent::ReportedMinimised:
    // The first report of either kind uses the flag up and changes nothing else.
    if (IgnoreStateChange) {
      IgnoreStateChange = false;
      break;
    }
    if (Event == TVisibilityEvent::ReportedNormal) {
      Actions.Show = true;
      Restoring = false;
    } else if (!Restoring) {
      Actions.Hide = true;
    }
    break;
  case TVisibilityEvent::TrayClick:
    // The report to be swallowed would not clear Restoring, and a flag left set would keep a later
    // minimise from hiding the window.
    if (!IgnoreStateChange)
      Restoring = true;
    Actions.Normalise = true;
    Actions.Show = true;
    Actions.Focus = true;
    break;
  }
  return Actions;
}
