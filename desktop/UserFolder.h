#pragma once
#include <string>

// The folder a folder of the user's own may be made in: everything below it
// may be made, it itself never. For a folder in the home that is the home:
// a missing home is a wrong HOME, and making it would put a home where
// none belongs. For one elsewhere ($XDG_*_HOME outside the home) it is the
// folder that holds that base folder.
struct TFolderAnchor {
  std::string Path;
  bool IsHome = false;
};
TFolderAnchor FolderAnchor(const std::string& Base, const std::string& Home);

// Makes Folder, the user's alone (0700), with the folders between it and
// Anchor, which must exist. Returns "" when Folder is there, else why not.
std::string MakeUserFolder(const std::string& Folder, const TFolderAnchor& Anchor);
