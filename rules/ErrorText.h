#pragma once
#include <string>

// The body of the standard error dialog for an error message.
std::string ErrorDialogText(const std::string& Message);

// The dialog's title: the executable's file name without folder or extension.
std::string ErrorDialogTitle(const std::string& ExecutablePath);
