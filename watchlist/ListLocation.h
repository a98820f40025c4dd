#pragma once
#include "desktop/UserFolder.h"

#include <optional>
#include <string>
#include <vector>

// Where the watch list is kept. A program in a folder of the user's keeps
// its list beside itself, as it always has; one the user cannot write there
// (a system install) keeps it in the user's config folder.
struct TListLocation {
  std::string SavePath;
  // Loaded from the first path that holds anything: the config path, then
  // the list beside the program, which the first save carries over.
  std::vector<std::string> LoadPaths;
  // The save makes SavePath's folder, the user's alone, when it is missing,
  // below Anchor: never a home that is missing.
  bool MakeFolder = false;
  TFolderAnchor Anchor;
};

// ProgramDir ends in "/" ("" for the working folder). ConfigHome is
// $XDG_CONFIG_HOME: unset, empty or relative (which the XDG rules say to
// ignore) means Home/.config.
TListLocation ListLocationFor(const std::string& ProgramDir, bool ProgramDirIsUsers,
                              const char* ConfigHome, const std::string& Home);

// Whether the running user may keep files in ProgramDir: it can write there,
// and it is not under /usr, which belongs to the system's packages even
// where root could write it.
bool ProgramDirIsUsers(const std::string& ProgramDir);

// The running user's list location, from the session's environment.
TListLocation SessionListLocation(const std::string& ProgramDir);

// The list's text, or nothing when no path holds a list. Throws as
// LoadListFile does, naming the path that failed.
std::optional<std::string> LoadWatchList(const TListLocation& Location);

// Saves as SaveListFile does, making the config folder first. Throws
// "Unable to create file "<path>": the folder "<folder>" cannot be made
// (<why>)" when the folder cannot be made.
void SaveWatchList(const TListLocation& Location, const std::string& Text);
