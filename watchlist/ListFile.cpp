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

// Why a file step failed, in the words the system has for it.
std::string Cause(int Error)
{
  return g_strerror(Error);
}

// Something at the path that is no list.
std::string NotAFile(mode_t Mode)
{
  return S_ISDIR(Mode) ? Cause(EISDIR) : "it is not a plain file";
}

// GLib's file errors are the system's, one for one: said as the system says
// them, not as the step that met them, which names a temporary file.
std::string Cause(const GError* Error)
{
  static const struct {
    GFileError Code;
    int Number;
  } Numbers[] = {
      {G_FILE_ERROR_EXIST, EEXIST},   {G_FILE_ERROR_ISDIR, EISDIR},   {G_FILE_ERROR_ACCES, EACCES},
      {G_FILE_ERROR_NAMETOOLONG, ENAMETOOLONG}, {G_FILE_ERROR_NOENT, ENOENT}, {G_FILE_ERROR_NOTDIR, ENOTDIR},
      {G_FILE_ERROR_NXIO, ENXIO},     {G_FILE_ERROR_NODEV, ENODEV},   {G_FILE_ERROR_ROFS, EROFS},
      {G_FILE_ERROR_TXTBSY, ETXTBSY}, {G_FILE_ERROR_FAULT, EFAULT},   {G_FILE_ERROR_LOOP, ELOOP},
      {G_FILE_ERROR_NOSPC, ENOSPC},   {G_FILE_ERROR_NOMEM, ENOMEM},   {G_FILE_ERROR_MFILE, EMFILE},
      {G_FILE_ERROR_NFILE, ENFILE},   {G_FILE_ERROR_BADF, EBADF},     {G_FILE_ERROR_INVAL, EINVAL},
      {G_FILE_ERROR_PIPE, EPIPE},     {G_FILE_ERROR_AGAIN, EAGAIN},   {G_FILE_ERROR_INTR, EINTR},
      {G_FILE_ERROR_IO, EIO},         {G_FILE_ERROR_PERM, EPERM},     {G_FILE_ERROR_NOSYS, ENOSYS},
  };
  if (Error->domain == G_FILE_ERROR)
    for (const auto& Known : Numbers)
      if (Error->code == Known.Code)
        return Cause(Known.Number);
  return Error->message;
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
  const auto Refuse = [&](const std::string& Why) {
    throw std::runtime_error("Unable to open file \"" + Path + "\": " + Why);
  };
  // Non-blocking, so that a named pipe without a writer cannot hold up the
  // start; whatever was opened is then judged by the descriptor itself.
  const int Fd = g_open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (Fd < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    Refuse(Cause(errno));
  }
  TOpenFile File(Fd);
  struct stat Info;
  if (fstat(File.Fd, &Info) != 0)
    Refuse(Cause(errno));
  // Only a plain file is a list: a pipe, a device or a folder is not.
  if (!S_ISREG(Info.st_mode))
    Refuse(NotAFile(Info.st_mode));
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
      Refuse(Cause(errno));
    }
    Text.append(Buffer, static_cast<size_t>(Read));
  }
  return Text;
}

void SaveListFile(const std::string& Path, const std::string& Text)
{
  const auto Refuse = [&](const std::string& Why) {
    throw std::runtime_error("Unable to create file \"" + Path + "\": " + Why);
  };
  const std::string Target = LinkTarget(Path);
  // The new list takes the old one's permission bits: a private list stays
  // private. A path holding something other than a plain file is left as it
  // is: the replace would put a file in place of a pipe or a device.
  mode_t Mode = 0666;
  bool Replacing = false;
  GStatBuf Info;
  if (g_stat(Target.c_str(), &Info) == 0) {
    if (!S_ISREG(Info.st_mode))
      Refuse(NotAFile(Info.st_mode));
    Mode = Info.st_mode & 0777;
    Replacing = true;
  } else if (errno != ENOENT) {
    Refuse(Cause(errno));
  }
  GError* Error = nullptr;
  if (!g_file_set_contents_full(Target.c_str(), Text.data(), static_cast<gssize>(Text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, static_cast<int>(Mode), &Error)) {
    const std::string Why = Cause(Error);
    g_error_free(Error);
    Refuse(Why);
  }
  // The new file was made under the umask, which may have taken some of
  // the old bits away; the file is ours, so putting them back cannot fail.
  if (Replacing && g_stat(Target.c_str(), &Info) == 0 && (Info.st_mode & 0777) != Mode)
    g_chmod(Target.c_str(), Mode);
}
