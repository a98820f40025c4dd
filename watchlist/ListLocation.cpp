/*
 * Works out which paths the watch list is loaded from and saved to, then loads and saves it there.
 * SessionListLocation gathers the environment and the folder check for ListLocationFor, which
 * takes them as plain arguments so that tests can pass made-up ones. LoadWatchList and
 * SaveWatchList work from the TListLocation it returns.
 */
#include "watchlist/ListLocation.h"

#include "desktop/HomeDir.h"
#include "watchlist/ListFile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <stdexcept>

namespace {

std::string Joined(const std::string& Folder, const char* Name)
{
  gchar* Path = g_build_filename(Folder.c_str(), Name, nullptr);
  std::string Result = Path;
  g_free(Path);
  return Result;
}

} // namespace

TListLocation ListLocationFor(const std::string& ProgramDir, bool ProgramDirIsUsers,
                              const char* ConfigHome, const std::string& Home)
{
  // Plain concatenation, as ProgramDir brings its own slash: "/opt/t/" gives "/opt/t/spisok.txt",
  // and "" gives the bare name.
  const std::string Beside = ProgramDir + ListFileName;
  if (ProgramDirIsUsers)
    return {Beside, {Beside}, false, {}};
  // The null test must come first, as g_path_is_absolute needs a string.
  const std::string ConfigDir = ConfigHome != nullptr && g_path_is_absolute(ConfigHome)
                                    ? std::string(ConfigHome)
                                    : Joined(Home, ".config");
  const std::string Config = Joined(Joined(ConfigDir, "tarvelin"), ListFileName);
  return {Config, {Config, Beside}, true, FolderAnchor(ConfigDir, Home)};
}

bool ProgramDirIsUsers(const std::string& ProgramDir)
{
  if (g_str_has_prefix(ProgramDir.c_str(), "/usr/"))
    return false;
  // A read-only mount or an immutable folder refuses even root here.
  return g_access(ProgramDir.empty() ? "." : ProgramDir.c_str(), W_OK | X_OK) == 0;
}

TListLocation SessionListLocation(const std::string& ProgramDir)
{
  // GLib takes $XDG_CONFIG_HOME and $HOME as they are; relative ones fall
  // back here.
  return ListLocationFor(ProgramDir, ProgramDirIsUsers(ProgramDir), g_getenv("XDG_CONFIG_HOME"),
                         DiscoverHomeDir());
}

std::optional<std::string> LoadWatchList(const TListLocation& Location)
{
  // A path that fails throws out of the loop, so a broken config list is reported and not hidden
  // by the one beside the program.
  for (const std::string& Path : Location.LoadPaths) {
    if (std::optional<std::string> Text = LoadListFile(Path))
      return Text;
  }
  return std::nullopt;
}

void SaveWatchList(const TListLocation& Location, const std::string& Text)
{
  if (Location.MakeFolder) {
    gchar* Folder = g_path_get_dirname(Location.SavePath.c_str());
    const std::string Name = Folder;
    g_free(Folder);
    // An empty Why means success; otherwise the throw comes before SaveListFile is reached.
    const std::string Why = MakeUserFolder(Name, Location.Anchor);
    if (!Why.empty())
      throw std::runtime_error("Unable to create file \"" + Location.SavePath + "\": the folder \"" + Name
                               + "\" cannot be made (" + Why + ")");
  }
  SaveListFile(Location.SavePath, Text);
}
