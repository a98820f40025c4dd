#include "ui/Timer.h"

TTimer::~TTimer()
{
  if (SourceId != 0)
    g_source_remove(SourceId);
}

void TTimer::SetEnabled(bool Value)
{
  if (Value == Enabled())
    return;
  if (Value) {
    SourceId = g_timeout_add(Interval, Fire, this);
    if (OnStartTimer)
      OnStartTimer();
  } else {
    g_source_remove(SourceId);
    SourceId = 0;
    if (OnStopTimer)
      OnStopTimer();
  }
}

void TTimer::SetInterval(guint IntervalMs)
{
  Interval = IntervalMs;
  if (SourceId != 0) {
    g_source_remove(SourceId);
    SourceId = g_timeout_add(Interval, Fire, this);
  }
}

gboolean TTimer::Fire(gpointer Self)
{
  TTimer* Timer = static_cast<TTimer*>(Self);
  const guint Firing = Timer->SourceId;
  if (Timer->OnTimer)
    Dispatch(Timer->OnTimer);
  // The handler may have switched the timer off (or off and on again).
  return Timer->SourceId == Firing ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
