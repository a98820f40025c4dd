#pragma once
#include "ui/Dispatch.h"

#include <functional>
#include <glib.h>

// A periodic timer on the main loop. Switching it on starts a new period and
// fires OnStartTimer; switching it off fires OnStopTimer; setting the state
// it already has does nothing. A tick is never re-entered: the next period
// starts when the handler has returned, so a handler that ran long is never
// followed at once by the next. An error a tick raises is shown once the
// tick has returned: the timer goes on ticking while its dialog waits.
class TTimer {
public:
  explicit TTimer(guint IntervalMs) : Interval(IntervalMs) {}
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return SourceId != 0 || Paused; }
  void SetEnabled(bool Value);
  // For a tick that goes on in the background: the next period starts when
  // Resume says the tick has ended, not when the handler returns.
  void Pause();
  void Resume();
  // A running timer starts a new period with the new interval.
  void SetInterval(guint IntervalMs);

  TAction OnTimer;
  TAction OnStartTimer;
  TAction OnStopTimer;
  // Asked when a tick fails: true keeps its error dialog from taking the
  // keyboard.
  std::function<bool()> QuietErrors;

private:
  static gboolean Fire(gpointer Self);
  guint Interval;
  guint SourceId = 0;
  bool Paused = false;
};
