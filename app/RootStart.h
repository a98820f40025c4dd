#pragma once

// False, after one sentence on standard error, when a start as root would
// run on another user's desktop. Asks the display and the session bus
// only, and registers nothing on the bus, so it comes before the claim on
// the session.
bool MayJoinThisDesktop();
