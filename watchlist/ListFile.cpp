#include "watchlist/ListFile.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

const char* const ListFileName = "spisok.txt";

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
  // Write through a link to the file it names, as an in-place write would.
  std::string Target = Path;
  if (g_file_test(Path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
    std::unique_ptr<char, decltype(&free)> Resolved(realpath(Path.c_str(), nullptr), free);
    if (Resolved)
      Target = Resolved.get();
  }
  if (!g_file_set_contents(Target.c_str(), Text.data(), static_cast<gssize>(Text.size()), nullptr))
    throw std::runtime_error("Unable to create file \"" + Path + "\"");
}
