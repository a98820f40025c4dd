#include "ui/Worker.h"

#include <glib.h>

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
  const unsigned Run = ++Started;
  Thread = std::thread([this, Run, Work = std::move(Work), Then = std::move(Then)]() mutable {
    Work();
    // An idle source, always: invoking might run it here, on this thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer Data) -> gboolean {
          auto* Finish = static_cast<TFinish*>(Data);
          TWorker& Self = *Finish->Worker;
          // Waited for already (the way out): the work's end is no news.
          if (Self.Busy() && Self.Started == Finish->Run) {
            Self.Thread.join();
            Dispatch(Finish->Then);
          }
          return G_SOURCE_REMOVE;
        },
        new TFinish{this, Run, std::move(Then)}, [](gpointer Data) { delete static_cast<TFinish*>(Data); });
  });
}

void TWorker::Wait()
{
  if (Busy())
    Thread.join();
}
