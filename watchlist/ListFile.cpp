#include "watchlist/ListFile.h"

#include <glib.h>

#include <stdexcept>

const char* const ListFileName = "spisok.txt";

namespace {

// The file a chain of symbolic links ends at, whether or not it exists yet:
// a save writes through links, as an in-place write would, and keeps them.
std::string LinkTarget(std::string Path)
{
  for (int Depth = 0; Depth < 40 && g_file_test(Path.c_str(), G_FILE_TEST_IS_SYMLINK); ++Depth) {
    gchar* Link = g_file_read_link(Path.c_str(), nullptr);
    if (!Link)
      break;
    if (g_path_is_absolute(Link)) {
      Path = Link;
    } else {
      gchar* Dir = g_path_get_dirname(Path.c_str());
      gchar* Joined = g_build_filename(Dir, Link, nullptr);
      Path = Joined;
      g_free(Joined);
      g_free(Dir);
    }
    g_free(Link);
  }
  return Path;
}

} // namespace

std::optional<std::string> LoadListFile(const std::string& Path)
{
  if (!g_file_test(Path.c_str(), G_FILE_TEST_EXISTS))
    return std::nullopt;
  gchar* Contents = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Path.c_str(), &Contents, &Length, nullptr))
    throw std::runtime_error("Unable to open file \"" + Path + "\"");
  std::string Text(Contents, Length);
  g_free(Contents);
  return Text;
}

void SaveListFile(const std::string& Path, const std::string& Text)
{
  if (!g_file_set_contents(LinkTarget(Path).c_str(), Text.data(), static_cast<gssize>(Text.size()),
                           nullptr))
    throw std::runtime_error("Unable to create file \"" + Path + "\"");
}
