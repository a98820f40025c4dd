#pragma once
#include "monitor/CompositingHold.h"
#include "monitor/ExecCommand.h"
#include "monitor/HeldMarker.h"
#include "monitor/MonitorTick.h"

#include <string>

// Game mode as this session has it, built from its parts: compositing held
// under Marker, the screen's facts from the X server on Display, and the
// screen kept awake through the session bus and that X server's own
// screensaver. Stopping ends their waits on the way out.
TGameMode SessionGameMode(THeldMarker Marker, const std::string& Display, GCancellable* Stopping);

// Compositing held under Marker, taking over what a session of the user's
// whose bus has ended left held. The hold may speak from a check's thread:
// its lines reach the log through the main loop.
TCompositingHold SessionCompositingHold(THeldMarker Marker);
