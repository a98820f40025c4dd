// Makes the files an install adds beside the executable: the icon at the
// sizes menus and panels ask for, the menu entry for the install's own
// prefix (known only when installing) and the manual page.

#include "desktop/MenuEntry.h"
#include "rules/CommandLineOptions.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Copies the message before the GError that owns it is freed. Error must be set, and the caller's
// pointer is dead afterwards.
std::string TakeError(GError* Error)
{
  const std::string Message = Error->message;
  g_error_free(Error);
  return Message;
}

void ScaleIcon(const std::string& Source, int Size, const std::string& Dest)
{
  GError* Error = nullptr;
  GdkPixbuf* Original = gdk_pixbuf_new_from_file(Source.c_str(), &Error);
  if (!Original)
    throw std::runtime_error(Source + ": " + TakeError(Error));
  // The result is Size by Size whatever the shape of the source, so one that is not square is
  // stretched.
  GdkPixbuf* Scaled = gdk_pixbuf_scale_simple(Original, Size, Size, GDK_INTERP_HYPER);
  // Released before Scaled is checked, so that the throw below does not leak it.
  g_object_unref(Original);
  if (!Scaled)
    throw std::runtime_error("cannot scale " + Source);
  const gboolean Saved = gdk_pixbuf_save(Scaled, Dest.c_str(), "png", &Error, nullptr);
  g_object_unref(Scaled);
  if (!Saved)
    throw std::runtime_error(Dest + ": " + TakeError(Error));
}

int Size(const std::string& Text)
{
  char* End = nullptr;
  const long Value = std::strtol(Text.c_str(), &End, 10);
  // strtol stops at the first character it cannot use, so "48px" leaves End at "p" and is refused.
  // A number too big for long comes back as LONG_MAX and fails the upper bound, so the cast below
  // cannot lose anything.
  if (Text.empty() || *End != '\0' || Value < 1 || Value > 1024)
    throw std::runtime_error("not an icon size: " + Text);
  return static_cast<int>(Value);
}

} // namespace

int main(int Argc, char** Argv)
{
  try {
    const std::string Command = Argc > 1 ? Argv[1] : "";
    if (Command == "icon" && Argc == 5) {
      ScaleIcon(Argv[2], Size(Argv[3]), Argv[4]);
    } else if (Command == "entry" && Argc == 3) {
      const std::string Path = Argv[2];
      if (!g_path_is_absolute(Path.c_str()))
        throw std::runtime_error("the program's path must be absolute: " + Path);
      std::cout << MenuEntryText(Path);
    } else if (Command == "manual" && Argc == 3) {
      GError* Error = nullptr;
      if (!g_file_set_contents(Argv[2], ManualPageText().c_str(), -1, &Error))
        throw std::runtime_error(TakeError(Error));
    } else {
      std::cerr << "usage: " << Argv[0] << " icon SOURCE SIZE DEST\n"
                << "       " << Argv[0] << " entry PROGRAM_PATH\n"
                << "       " << Argv[0] << " manual DEST\n";
      return 2;
    }
    // Flushed before the stream is tested, so that output held in the buffer that cannot be
    // written still makes the status 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& Error) {
    std::cerr << Argv[0] << ": " << Error.what() << "\n";
    return 1;
  }
}
