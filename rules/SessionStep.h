#pragma once
#include <glib.h>

// What a start does next after a question on the session bus about the copy
// that owns the program's name: where it stands, whether to ask again.
enum class TSessionStep {
  Claim,       // no copy stands in the way (none, one that answered, one gone): claim the name
  RunAlone,    // the bus cannot tell: run on its own, as without a bus
  OwnerSilent  // a copy owns the name but gives no answer in time
};

// The step after a question that ended with Error, or answered (nullptr).
// Asking for the owner, asking the owner, and GLib's own asking while it
// registers all end in these same errors.
TSessionStep SessionStepAfter(const GError* Error);
