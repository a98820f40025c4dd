/*
 * Takes a cancellable's poll descriptor together with a reference, and on destruction releases the
 * descriptor before the reference.
 */
#include "monitor/CommandStop.h"

#include <stdexcept>

TStopPoll::TStopPoll(GCancellable* Stop) : Stop(Stop)
{
  if (!Stop)
    return;
  if (!g_cancellable_make_pollfd(Stop, &Polled))
    throw std::runtime_error("Cannot watch for the stop of a wait");
  g_object_ref(Stop);
}

TStopPoll::~TStopPoll()
{
  if (!Stop)
    return;
  g_cancellable_release_fd(Stop);
  g_object_unref(Stop);
}
