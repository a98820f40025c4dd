#pragma once
#include <string>

// The process name of one "ps -A" line: everything after the PID, TTY and
// TIME columns, blanks and colons included ("kworker/0:1" stays whole).
std::string ExtractProcessName(const std::string& Line);
