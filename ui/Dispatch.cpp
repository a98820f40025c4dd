#include "ui/Dispatch.h"

#include "ui/ErrorDialog.h"

#include <exception>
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

} // namespace

void Post(TAction Action)
{
  g_idle_add_full(
      // Below the priorities at which GTK resizes, redraws and lays out text.
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer Data) -> gboolean {
        Dispatch(*static_cast<TAction*>(Data));
        return G_SOURCE_REMOVE;
      },
      new TAction(std::move(Action)), [](gpointer Data) { delete static_cast<TAction*>(Data); });
}

void ConnectAction(gpointer Instance, const char* Signal, TAction Action)
{
  g_signal_connect_data(Instance, Signal, G_CALLBACK(RunAction), new TAction(std::move(Action)),
                        FreeAction, static_cast<GConnectFlags>(0));
}
