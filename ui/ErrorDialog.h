#pragma once
#include <string>

// The standard error dialog: modal, OK goes on, Cancel ends the program with
// status 0. Events keep being handled while it is open; an error raised
// meanwhile is dropped rather than stacking a second dialog. A Quiet dialog
// opens without taking the keyboard (from a game in full screen, say): it
// waits behind the other windows, listed in the panel's task list, and asks
// for attention with the urgency hint until it has the focus.
void ReportError(const std::string& Message, bool Quiet = false) noexcept;

// True while the dialog is open.
bool ErrorDialogOpen();
