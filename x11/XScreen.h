#pragma once
#include "monitor/CommandStop.h"
#include "monitor/ScreenFacts.h"

#include <string>

// The screen as the X server tells it. Each question opens a connection of
// its own and closes it again: the tick asks from its own thread, and GDK's
// connection is the main loop's alone. An error on that connection (a
// window gone while it is read, the X server gone) stays there, and every
// wait for an answer ends on the stop.
class TXScreen : public TScreen {
public:
  // DisplayName as GDK opened it; Stop ends a wait early (the way out).
  TXScreen(std::string DisplayName, GCancellable* Stop)
      : DisplayName(std::move(DisplayName)), Stop(Stop ? G_CANCELLABLE(g_object_ref(Stop)) : nullptr) {}
  ~TXScreen() override { g_clear_object(&Stop); }
  TXScreen(const TXScreen&) = delete;
  TXScreen& operator=(const TXScreen&) = delete;
  std::optional<TCompositorFacts> Look() override;
  bool AwaitCompositing(bool Composited) override;
  // How long the window manager has to follow a switch of its setting.
  int WaitMs = 5000;

private:
  std::string DisplayName;
  GCancellable* Stop;
};
