#include "app/GameModeWiring.h"

#include "app/Unit1.h"
#include "monitor/AwakeBus.h"
#include "monitor/BusProbe.h"
#include "monitor/ScreenAwake.h"
#include "ui/Dispatch.h"
#include "x11/XScreen.h"
#include "x11/XScreenSaver.h"

#include <memory>

namespace {

void LogLater(const std::string& Message)
{
  Post([Message] { LogMessage(Message); });
}

} // namespace

TCompositingHold SessionCompositingHold(THeldMarker Marker)
{
  return TCompositingHold(std::move(Marker), LogLater,
                          [](const std::string& Bus) { return SessionBusState(Bus); });
}

TGameMode SessionGameMode(THeldMarker Marker, const std::string& Display, GCancellable* Stopping)
{
  // The X server tells the tick who composites, on a connection of the
  // tick's own. Game mode owns that screen, so it lasts until the way out
  // has joined the check that may be asking it. It keeps the screen awake
  // on connections of its own, which end with the program.
  TScreenAwake Awake(std::make_unique<TSessionAwakeBus>(Stopping), std::make_unique<TXScreenSaver>(Display));
  return TGameMode(SessionCompositingHold(std::move(Marker)), std::make_shared<TXScreen>(Display, Stopping),
                   std::move(Awake));
}
