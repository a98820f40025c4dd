#pragma once
#include "ui/Dispatch.h"

// One copy of the program per desktop session: the first to start owns this
// name on the session bus.
extern const char* const SessionBusName;

enum class TSessionClaim {
  RunHere,    // this copy owns the name, or runs alone: no bus, or one that cannot tell
  ShownThere, // the running copy has been asked to show its window
  OwnerSilent // a copy owns the name but does not answer (stopped, stuck)
};

// Claims the name. Only RunHere leaves this copy anything to do; a silent
// owner is never joined by a second copy that would switch compositing too.
// Touches no file and no display.
TSessionClaim ClaimSession();

// What the running copy does when a later start asks for its window; runs
// through Dispatch from the event loop.
void OnShowRequest(TAction Action);
