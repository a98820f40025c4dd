/*
 * Finds the folder an executable really lies in, by resolving links first and cutting off the file
 * name after.
 */
#include "rules/ProgramDir.h"

#include <cstdlib>
#include <memory>

std::string ProgramDirOf(const std::string& ExecutablePath)
{
  // Given a null buffer realpath allocates the result with malloc, so it is released with free,
  // not delete.
  std::unique_ptr<char, decltype(&free)> Resolved(realpath(ExecutablePath.c_str(), nullptr), free);
  if (!Resolved)
    return "";
  std::string Path = Resolved.get();
  return Path.substr(0, Path.rfind('/') + 1);
}

std::string RunningProgramDir()
{
  return ProgramDirOf("/proc/self/exe");
}
