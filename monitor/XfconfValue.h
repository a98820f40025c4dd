#pragma once
#include "monitor/ExecCommand.h"

#include <optional>

// A bool property as xfconf-query reads it (ReadCommand) out of its channel
// (ListCommand lists it): its value, or none when it was never set. Throws
// when the settings daemon cannot be asked or the value is no truth value.
std::optional<bool> ReadXfconfBool(TCommandRunner& Runner, const char* ReadCommand, const char* ListCommand,
                                   const char* Property);
