#include "ui/Dispatch.h"

#include "ui/ErrorDialog.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>

void Dispatch(const TAction& Action) noexcept
{
  try {
    Action();
    return;
  } catch (const std::exception& Error) {
    ReportError(Error.what());
  } catch (...) {
    ReportError("Unknown error");
  }
}

void DispatchUnattended(const TAction& Action, const std::function<bool()>& Quiet) noexcept
{
  std::string Message;
  try {
    Action();
    return;
  } catch (const std::exception& Error) {
    Message = Error.what();
  } catch (...) {
    Message = "Unknown error";
  }
  const bool Unobtrusive = Quiet && Quiet();
  Post([Message, Unobtrusive] { ReportError(Message, Unobtrusive); });
}

namespace {

void RunAction(gpointer, gpointer Data)
{
  Dispatch(*static_cast<TAction*>(Data));
}

void FreeAction(gpointer Data, GClosure*)
{
  delete static_cast<TAction*>(Data);
}

// Actions posted and not yet run, oldest first. A check's thread posts too:
// the lock hands each action over to the main loop's thread.
std::mutex PostedLock;
std::deque<TAction> Posted;

} // namespace

void Post(TAction Action)
{
  {
    const std::lock_guard<std::mutex> Hold(PostedLock);
    Posted.push_back(std::move(Action));
  }
  g_idle_add_full(
      // Below the priorities at which GTK resizes, redraws and lays out text.
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer) -> gboolean {
        // One source per action; whichever runs takes the oldest, so
        // actions run in the order they were posted.
        TAction Next;
        {
          const std::lock_guard<std::mutex> Hold(PostedLock);
          Next = std::move(Posted.front());
          Posted.pop_front();
        }
        Dispatch(Next);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void ConnectAction(gpointer Instance, const char* Signal, TAction Action)
{
  g_signal_connect_data(Instance, Signal, G_CALLBACK(RunAction), new TAction(std::move(Action)),
                        FreeAction, static_cast<GConnectFlags>(0));
}
