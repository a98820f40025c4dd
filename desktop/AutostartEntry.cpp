#include "desktop/AutostartEntry.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

std::string AutostartEntryPath(const std::string& HomeDir)
{
  return HomeDir + "/.config/autostart/tarvelin.desktop";
}

std::string QuoteExecArgument(const std::string& Argument)
{
  // Characters the Exec key reserves: an argument holding any of them must
  // be quoted.
  static const char Reserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string Doubled;
  for (char C : Argument) {
    Doubled += C;
    if (C == '%')
      Doubled += '%';
  }
  if (Doubled.find_first_of(Reserved, 0, sizeof Reserved - 1) == std::string::npos)
    return Doubled;
  std::string Quoted = "\"";
  for (char C : Doubled) {
    if (C == '"' || C == '`' || C == '$' || C == '\\')
      Quoted += '\\';
    Quoted += C;
  }
  return Quoted + "\"";
}

std::string EscapeDesktopValue(const std::string& Value)
{
  std::string Escaped;
  for (char C : Value) {
    switch (C) {
    case '\\': Escaped += "\\\\"; break;
    case '\n': Escaped += "\\n"; break;
    case '\t': Escaped += "\\t"; break;
    case '\r': Escaped += "\\r"; break;
    default: Escaped += C;
    }
  }
  return Escaped;
}

std::string DesktopEntryText(const std::vector<std::pair<std::string, std::string>>& Keys)
{
  GKeyFile* Entry = g_key_file_new();
  // Escaped here: g_key_file_set_string leaves a tab inside a value as it
  // is, which the string type does not allow.
  for (const auto& [Key, Value] : Keys)
    g_key_file_set_value(Entry, G_KEY_FILE_DESKTOP_GROUP, Key.c_str(), EscapeDesktopValue(Value).c_str());
  gsize Length = 0;
  gchar* Data = g_key_file_to_data(Entry, &Length, nullptr);
  std::string Text(Data, Length);
  g_free(Data);
  g_key_file_free(Entry);
  return Text;
}

std::string AutostartEntryText(const std::string& ProgramDir)
{
  return DesktopEntryText({{"Type", "Application"},
                           {"Exec", QuoteExecArgument(ProgramDir + "tarvelin")},
                           {"Hidden", "false"},
                           {"X-GNOME-Autostart-enabled", "true"},
                           {"Name", "Tarvelin"}});
}

namespace {

// A new account has no autostart folder, often no ~/.config either: both are
// made, the user's alone (0700) as the XDG base directories ask. The home
// folder itself is never made: a missing one is a wrong HOME.
void MakeEntryFolder(const std::string& Path)
{
  gchar* Folder = g_path_get_dirname(Path.c_str());
  gchar* Config = g_path_get_dirname(Folder);
  gchar* Home = g_path_get_dirname(Config);
  std::string Problem;
  if (!g_file_test(Home, G_FILE_TEST_IS_DIR))
    Problem = std::string("the home folder \"") + Home + "\" does not exist";
  else if (g_mkdir_with_parents(Folder, 0700) != 0)
    Problem = g_strerror(errno);
  const std::string Made = Folder;
  g_free(Home);
  g_free(Config);
  g_free(Folder);
  if (!Problem.empty())
    throw std::runtime_error("Unable to create folder \"" + Made + "\": " + Problem);
}

} // namespace

void WriteAutostartEntry(const std::string& Path, const std::string& Text)
{
  MakeEntryFolder(Path);
  GError* Error = nullptr;
  if (g_file_set_contents(Path.c_str(), Text.data(), static_cast<gssize>(Text.size()), &Error))
    return;
  const int Code = Error->code;
  const std::string Message = Error->message;
  g_error_free(Error);
  switch (Code) {
  case G_FILE_ERROR_NOENT:
  case G_FILE_ERROR_NOTDIR:
    throw std::runtime_error("File not found");
  case G_FILE_ERROR_ACCES:
  case G_FILE_ERROR_PERM:
  case G_FILE_ERROR_ROFS:
  case G_FILE_ERROR_ISDIR:
    throw std::runtime_error("Access denied");
  default:
    throw std::runtime_error(Message);
  }
}
