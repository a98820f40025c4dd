#include "ui/Dispatch.h"

#include "ui/ErrorDialog.h"

#include <exception>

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

void ConnectAction(gpointer Instance, const char* Signal, TAction Action)
{
  g_signal_connect_data(Instance, Signal, G_CALLBACK(RunAction), new TAction(std::move(Action)),
                        FreeAction, static_cast<GConnectFlags>(0));
}
