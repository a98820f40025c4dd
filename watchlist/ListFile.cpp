#include "watchlist/ListFile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Closes the descriptor when the load ends, however it ends.
class TOpenFile {
public:
  explicit TOpenFile(int Fd) : Fd(Fd) {}
  ~TOpenFile() { g_close(Fd, nullptr); }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  const int Fd;
};

} // namespace

std::optional<std::string> LoadListFile(const std::string& Path)
{
  const auto Refuse = [&] { throw std::runtime_error("Unable to open file \"" + Path + "\""); };
  // Non-blocking, so that a named pipe without a writer cannot hold up the
  // start; whatever was opened is then judged by the descriptor itself.
  const int Fd = g_open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (Fd < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    Refuse();
  }
  TOpenFile File(Fd);
  struct stat Info;
  // Only a plain file is a list: a pipe, a device or a folder is not.
  if (fstat(File.Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
    Refuse();
  std::string Text;
  Text.reserve(static_cast<size_t>(Info.st_size));
  char Buffer[64 * 1024];
  for (;;) {
    const ssize_t Read = read(File.Fd, Buffer, sizeof Buffer);
    if (Read == 0)
      break;
    if (Read < 0) {
      if (errno == EINTR)
        continue;
      Refuse();
    }
    Text.append(Buffer, static_cast<size_t>(Read));
  }
  return Text;
}

void SaveListFile(const std::string& Path, const std::string& Text)
{
  const auto Refuse = [&] { throw std::runtime_error("Unable to create file \"" + Path + "\""); };
  const std::string Target = LinkTarget(Path);
  // The new list takes the old one's permission bits: a private list stays
  // private. A path holding something other than a plain file is left as it
  // is: the replace would put a file in place of a pipe or a device.
  mode_t Mode = 0666;
  bool Replacing = false;
  GStatBuf Info;
  if (g_stat(Target.c_str(), &Info) == 0) {
    if (!S_ISREG(Info.st_mode))
      Refuse();
    Mode = Info.st_mode & 0777;
    Replacing = true;
  } else if (errno != ENOENT) {
    Refuse();
  }
  if (!g_file_set_contents_full(Target.c_str(), Text.data(), static_cast<gssize>(Text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, static_cast<int>(Mode), nullptr))
    Refuse();
  // The new file was made under the umask, which may have taken some of
  // the old bits away; the file is ours, so putting them back cannot fail.
  if (Replacing && g_stat(Target.c_str(), &Info) == 0 && (Info.st_mode & 0777) != Mode)
    g_chmod(Target.c_str(), Mode);
}
