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
    if (SourceId != 0)
      g_source_remove(SourceId);
    SourceId = 0;
    Paused = false;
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

void TTimer::Pause()
{
  if (SourceId == 0)
    return;
  // Called from the handler, this removes the source that is firing, which
  // GLib allows.
  g_source_remove(SourceId);
  SourceId = 0;
  Paused = true;
}

void TTimer::Resume()
{
  if (!Paused)
    return;
  Paused = false;
  SourceId = g_timeout_add(Interval, Fire, this);
}

gboolean TTimer::Fire(gpointer Self)
{
  TTimer* Timer = static_cast<TTimer*>(Self);
  const guint Firing = Timer->SourceId;
  if (Timer->OnTimer)
    DispatchUnattended(Timer->OnTimer, Timer->QuietErrors);
  // The handler may have switched the timer off (or off and on again). A
  // periodic source would count the next period from when this one fell
  // due, however long the handler took; a new one counts from now.
  if (Timer->SourceId == Firing)
    Timer->SourceId = g_timeout_add(Timer->Interval, Fire, Timer);
  return G_SOURCE_REMOVE;
}
