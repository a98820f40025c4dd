#include "app/ExitPaths.h"

#include "app/Unit1.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

namespace {

void AtExit()
{
  GiveBackCompositing();
}

// Runs from the event loop, not in signal context: GLib only notes the
// signal in its handler.
gboolean Ended(gpointer Data)
{
  const int Signal = GPOINTER_TO_INT(Data);
  GiveBackCompositing();
  // Then end as the signal would have ended the program.
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
  return G_SOURCE_REMOVE;
}

} // namespace

void GiveBackCompositingOnEveryExit()
{
  std::atexit(AtExit);
  for (int Signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(Signal, Ended, GINT_TO_POINTER(Signal));
}
