#include "app/ExitPaths.h"

#include "app/Unit1.h"

#include <X11/Xlib.h>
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

// The X connection is lost (the X server ended, the session with it). GDK's
// own handler ends the program with _exit(1), past every exit handler; this
// one says the same and ends it through exit(1). Xlib ends the program if a
// handler returns, so this one never does.
int ConnectionLost(Display* X)
{
  g_printerr("%s: lost the connection to the display %s\n", g_get_prgname() ? g_get_prgname() : "tarvelin",
             X ? DisplayString(X) : "");
  std::exit(1);
}

// True when the program was started with Signal ignored.
bool IgnoredByParent(int Signal)
{
  struct sigaction Current {};
  return sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN;
}

} // namespace

void GiveBackCompositingOnEveryExit()
{
  std::atexit(AtExit);
  XSetIOErrorHandler(ConnectionLost);
  // A hangup ignored by nohup, or an interrupt ignored by a shell for its
  // background job, must not end the program either: a handler would
  // replace the ignore. A termination is always a request to end.
  g_unix_signal_add(SIGTERM, Ended, GINT_TO_POINTER(SIGTERM));
  for (int Signal : {SIGINT, SIGHUP})
    if (!IgnoredByParent(Signal))
      g_unix_signal_add(Signal, Ended, GINT_TO_POINTER(Signal));
}
