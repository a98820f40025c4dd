#include "desktop/HomeDir.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include <vector>

namespace {

// GLib reads $HOME first, so the database is asked here.
std::string DatabaseHome()
{
  long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
  struct passwd Entry;
  struct passwd* Found = nullptr;
  while (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == ERANGE)
    Buffer.resize(Buffer.size() * 2);
  return Found && Found->pw_dir ? Found->pw_dir : "";
}

} // namespace

std::string HomeDirFor(const char* Home, const std::string& DatabaseHome)
{
  if (Home != nullptr && g_path_is_absolute(Home))
    return Home;
  // No home known at all: the root folder, as GLib has it.
  return g_path_is_absolute(DatabaseHome.c_str()) ? DatabaseHome : "/";
}

std::string DiscoverHomeDir()
{
  const char* Home = g_getenv("HOME");
  return HomeDirFor(Home, Home != nullptr && g_path_is_absolute(Home) ? "" : DatabaseHome());
}
