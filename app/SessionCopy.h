#pragma once
#include "ui/Dispatch.h"

// One copy of the program per desktop session: the first to start owns this
// name on the session bus.
extern const char* const SessionBusName;

// Claims the name. True when this copy is to run: it owns the name, or there
// is no session bus to own it on and it runs alone. False when a running copy
// owns it: that copy has been asked to show its window, and this one has
// nothing left to do. Touches no file and no display.
bool ClaimSession();

// What the running copy does when a later start asks for its window; runs
// through Dispatch from the event loop.
void OnShowRequest(TAction Action);
