/*
 * Finds what GIO runs for a desktop entry, by working it out from text and by launching it.
 * EntryArgv loads the text with GKeyFile and hands its Exec and Name strings to LauncherArgv,
 * which expands the field codes before splitting. LaunchThroughGio starts a real entry file, waits
 * for the child and reads back the record it left. DesktopEntryKeys stops at the stored keys and
 * runs no expansion.
 */
#include "tests/support/DesktopLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <memory>
#include <stdexcept>

std::optional<std::vector<std::string>> LauncherArgv(const std::string& Exec, const std::string& Name)
{
  // GIO's expansion with no files: %% is a percent, %c the name, the file
  // codes give nothing, and a % at the very end stays as it is. This entry
  // has no icon and is read from no file, so %i and %k give nothing too.
  std::string Expanded;
  for (size_t I = 0; I < Exec.size(); ++I) {
    if (Exec[I] != '%' || I + 1 == Exec.size()) {
      Expanded += Exec[I];
      continue;
    }
    // Takes the code letter along with its percent; letters not handled below add nothing. With
    // the name "Foo", "run %c %U 5%%" becomes "run Foo  5%".
    const char Code = Exec[++I];
    if (Code == '%')
      Expanded += '%';
    else if (Code == 'c')
      Expanded += Name;
  }
  gint Argc = 0;
  gchar** Argv = nullptr;
  // GLib fails on an unmatched quote and on text without a word; Argv is then still null, with
  // nothing to free.
  if (!g_shell_parse_argv(Expanded.c_str(), &Argc, &Argv, nullptr))
    return std::nullopt;
  std::vector<std::string> Words(Argv, Argv + Argc);
  g_strfreev(Argv);
  return Words;
}

namespace {

using TKeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

TKeyFile LoadKeys(const std::string& Text)
{
  TKeyFile Keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(Keys.get(), Text.data(), Text.size(), G_KEY_FILE_NONE, nullptr))
    Keys.reset();
  // Null stands for text that GKeyFile refused, so callers test the pointer before using it.
  return Keys;
}

std::optional<std::string> String(GKeyFile* Keys, const char* Key)
{
  // This call decodes the string escapes, as LauncherArgv expects; g_key_file_get_value in
  // DesktopEntryKeys leaves them in.
  gchar* Value = g_key_file_get_string(Keys, G_KEY_FILE_DESKTOP_GROUP, Key, nullptr);
  if (!Value)
    return std::nullopt;
  std::string Result(Value);
  g_free(Value);
  return Result;
}

} // namespace

std::optional<std::map<std::string, std::string>> DesktopEntryKeys(const std::string& Text)
{
  const TKeyFile Keys = LoadKeys(Text);
  if (!Keys)
    return std::nullopt;
  gsize Groups = 0;
  gchar** GroupNames = g_key_file_get_groups(Keys.get(), &Groups);
  // The count is tested first because a text without groups has only the terminating null at index
  // 0.
  const bool OneEntry = Groups == 1 && std::string(GroupNames[0]) == G_KEY_FILE_DESKTOP_GROUP;
  g_strfreev(GroupNames);
  if (!OneEntry)
    return std::nullopt;
  std::map<std::string, std::string> Values;
  gchar** Names = g_key_file_get_keys(Keys.get(), G_KEY_FILE_DESKTOP_GROUP, nullptr, nullptr);
  for (gchar** Name = Names; Name && *Name; ++Name) {
    gchar* Value = g_key_file_get_value(Keys.get(), G_KEY_FILE_DESKTOP_GROUP, *Name, nullptr);
    Values[*Name] = Value ? Value : "";
    g_free(Value);
  }
  g_strfreev(Names);
  return Values;
}

std::optional<std::vector<std::string>> EntryArgv(const std::string& Text)
{
  const TKeyFile Keys = LoadKeys(Text);
  if (!Keys)
    return std::nullopt;
  const std::optional<std::string> Exec = String(Keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC);
  if (!Exec)
    return std::nullopt;
  return LauncherArgv(*Exec, String(Keys.get(), G_KEY_FILE_DESKTOP_KEY_NAME).value_or(""));
}

std::optional<TLaunch> LaunchThroughGio(const std::string& EntryPath, const std::string& RecorderFolder)
{
  std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> App(
      g_desktop_app_info_new_from_filename(EntryPath.c_str()), g_object_unref);
  if (!App)
    return std::nullopt;
  const std::string Record = RecorderFolder + "/argv";
  // Removes the record of an earlier launch, which could otherwise be read as the result of this
  // one.
  g_unlink(Record.c_str());

  // The launcher announces launches on the session bus; with none here it
  // must not start one on the display.
  const bool Bus = g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
  if (!Bus)
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvelin-tests", TRUE);
  GPid Pid = 0;
  GError* Error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child's exit status for the waitpid below, and the
  // callback stores its PID through Data, which points at Pid.
  const bool Started = g_desktop_app_info_launch_uris_as_manager(
      App.get(), nullptr, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
      nullptr, nullptr, [](GDesktopAppInfo*, GPid Child, gpointer Data) { *static_cast<GPid*>(Data) = Child; },
      &Pid, &Error);
  if (!Bus)
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!Started) {
    g_error_free(Error);
    return std::nullopt;
  }
  int Status = 0;
  // Pid is tested before the call, since waitpid with 0 would wait for any child in the process
  // group.
  if (Pid <= 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error("the launched program did not record its start");

  gchar* Text = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Record.c_str(), &Text, &Length, nullptr))
    throw std::runtime_error("no record in " + Record);
  std::vector<std::string> Fields;
  // Each field ends at its NUL, which the + 1 skips: "exe=/t/p" has 8 characters, so the next
  // field starts at 9. An empty argument still counts as a field.
  for (size_t Start = 0; Start < Length;) {
    const std::string Field(Text + Start);
    Fields.push_back(Field);
    Start += Field.size() + 1;
  }
  g_free(Text);
  if (Fields.empty() || Fields.front().compare(0, 4, "exe=") != 0)
    throw std::runtime_error("a damaged record in " + Record);
  return TLaunch{Fields.front().substr(4), std::vector<std::string>(Fields.begin() + 1, Fields.end())};
}
