#pragma once
#include <string>

// The folder of an executable, links resolved, ending in "/"; "" when the
// path cannot be resolved.
std::string ProgramDirOf(const std::string& ExecutablePath);

// The folder of the running executable.
std::string RunningProgramDir();
