#pragma once
#include <functional>
#include <optional>
#include <string>

// What the X server says about the screen: who manages its windows (the
// EWMH check window's name) and who holds its compositing selection.
struct TCompositorFacts {
  bool Managed = false;      // a window manager runs
  std::string WindowManager; // its name, "" when it gives none
  bool Composited = false;   // the compositing selection has an owner
  std::string Compositor;    // that owner's name, "" when it gives none
  bool CompositorIsWindowManager = false; // the owner is the window manager's check window
};

// The screen as the tick sees it: asked in the window layer, faked in tests.
class TScreen {
public:
  virtual ~TScreen() = default;
  // Nothing when the X server cannot be asked.
  virtual std::optional<TCompositorFacts> Look() = 0;
  // Waits a few seconds at most for the compositing selection to be taken
  // (Composited) or released. False when it did not happen; true when it
  // did, or when the X server cannot be asked or the wait was stopped.
  virtual bool AwaitCompositing(bool Composited) = 0;
};

// Why switching xfwm4's setting would change nothing on this screen, as the
// log says it, or nothing when the switch works as it should: xfwm4
// manages the screen and composites, or has compositing off by the user's
// setting. SettingOn is asked only when xfwm4 manages the screen and
// nobody composites.
std::optional<std::string> CompositingNotOurs(const TCompositorFacts& Facts, const std::function<bool()>& SettingOn);

// xfwm4 manages the screen's windows.
bool XfwmManages(const TCompositorFacts& Facts);

extern const char* const StillOnAfterOff;
extern const char* const StillOffAfterOn;
