#pragma once
#include <string>

// The standard error dialog: modal, OK goes on, Cancel ends the program with
// status 0. Events keep being handled while it is open; an error raised
// meanwhile is dropped rather than stacking a second dialog.
void ReportError(const std::string& Message) noexcept;

// True while the dialog is open.
bool ErrorDialogOpen();
