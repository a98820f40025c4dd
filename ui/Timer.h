#pragma once
#include "ui/Dispatch.h"

#include <glib.h>

// A periodic timer on the main loop. Switching it on starts a new period and
// fires OnStartTimer; switching it off fires OnStopTimer; setting the state
// it already has does nothing. A tick is never re-entered: the next period
// starts when the handler has returned.
class TTimer {
public:
  explicit TTimer(guint IntervalMs) : Interval(IntervalMs) {}
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return SourceId != 0; }
  void SetEnabled(bool Value);
  // A running timer starts a new period with the new interval.
  void SetInterval(guint IntervalMs);

  TAction OnTimer;
  TAction OnStartTimer;
  TAction OnStopTimer;

private:
  static gboolean Fire(gpointer Self);
  guint Interval;
  guint SourceId = 0;
};
