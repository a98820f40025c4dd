#include "ui/Worker.h"

#include <glib.h>

#include <memory>

namespace {

struct TFinish {
  TWorker* Worker;
  unsigned Run;
  TAction Then;
};

} // namespace

void TWorker::Start(TAction Work, TAction Then)
{
  if (Busy())
    return;
  // Made here, on the main loop's thread, and only ever read there: the
  // work's thread hands on nothing but the pointer, and what the work
  // itself wrote is read after the join.
  auto Finish = std::make_unique<TFinish>(TFinish{this, Started + 1, std::move(Then)});
  Thread = std::thread([Finish = Finish.get(), Work = std::move(Work)] {
    Work();
    // An idle source, always: invoking might run it here, on this thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer Data) -> gboolean {
          auto* Finish = static_cast<TFinish*>(Data);
          TWorker& Self = *Finish->Worker;
          // Waited for already (the way out): the work's end is no news.
          // A join that fails is an error like the work's own: it is
          // shown, never thrown into GLib.
          if (Self.Busy() && Self.Started == Finish->Run)
            Dispatch([&Self, Finish] {
              Self.Thread.join();
              Finish->Then();
            });
          return G_SOURCE_REMOVE;
        },
        Finish, [](gpointer Data) { delete static_cast<TFinish*>(Data); });
  });
  // Started: the idle source owns Finish from now on.
  Finish.release();
  ++Started;
}

void TWorker::Wait()
{
  if (Busy())
    Thread.join();
}
