#pragma once

// The window lives in the tray: it starts hidden, comes back at the screen's
// bottom-right corner on a tray click, and hides again when minimised. The
// rules, kept apart from the window so they are tested without a display.

enum class TVisibilityEvent {
  Shown,             // the window goes from hidden to shown
  ReportedNormal,    // the window manager reports the normal state
  ReportedMinimised, // ... or the minimised one
  TrayClick,         // a click on the tray icon, or its "Отобразить"
};

struct TSize {
  int Width;
  int Height;
};

// What the window is to do, in the order of the fields.
struct TVisibilityActions {
  bool Move = false; // its corner to Left, Top
  int Left = 0;
  int Top = 0;
  bool Normalise = false; // set its state to normal
  bool Minimise = false;  // set its state to minimised
  bool Show = false;
  bool Hide = false;
  bool Focus = false;
};

// Decides Event, and updates the three flags: FirstShow (the window has not
// been shown yet), Restoring (a restore from the tray is under way, so a
// minimised report must not hide it) and IgnoreStateChange (the next state
// report is swallowed). Screen and Window are the sizes of the whole screen
// and of the window.
TVisibilityActions DecideVisibility(TVisibilityEvent Event, bool& FirstShow, bool& Restoring,
                                    bool& IgnoreStateChange, TSize Screen, TSize Window);
