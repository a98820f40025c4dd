#pragma once
#include <gio/gio.h>

// The way out stops what a check has under way (a command, a wait for the X
// server, a bus call) through one GCancellable: cancelled, it ends the wait
// under way and every one begun until it is reset.

// The stop's descriptor for poll(), held for one wait: readable once the
// stop is cancelled. Without a stop there is none (-1), and nothing ends
// the wait early. Throws when the stop cannot be watched, rather than let
// the way out wait for the command.
class TStopPoll {
public:
  explicit TStopPoll(GCancellable* Stop);
  ~TStopPoll();
  TStopPoll(const TStopPoll&) = delete;
  TStopPoll& operator=(const TStopPoll&) = delete;
  int Fd() const { return Polled.fd; }
  bool Stopped() const { return g_cancellable_is_cancelled(Stop); }

private:
  GCancellable* Stop; // referenced while held; may be null
  GPollFD Polled{-1, 0, 0};
};
