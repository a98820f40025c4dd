// Stands in for the program in launch tests: writes the arguments it was
// started with, each ended by a NUL, to "argv" in its own folder.
#include <glib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
  gchar* Self = g_file_read_link("/proc/self/exe", nullptr);
  if (!Self)
    return 1;
  gchar* Folder = g_path_get_dirname(Self);
  std::string Record = "exe=" + std::string(Self) + '\0';
  for (int I = 0; I < argc; ++I)
    Record += std::string(argv[I]) + '\0';
  gchar* Path = g_build_filename(Folder, "argv", nullptr);
  const bool Written = g_file_set_contents(Path, Record.data(), static_cast<gssize>(Record.size()), nullptr);
  g_free(Path);
  g_free(Folder);
  g_free(Self);
  return Written ? 0 : 1;
}
