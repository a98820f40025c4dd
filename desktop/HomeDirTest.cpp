/*
 * Checks the choice of home folder at two levels: the bare rule against a table of inputs, with no
 * environment involved, then the real lookup, which reads this process's own HOME and password
 * entry. The second test changes HOME for the whole process and puts it back at its end.
 */
#include "desktop/HomeDir.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(HomeDirTest, AnAbsoluteHomeElseThePasswordDatabasesNeverTheWorkingFolder)
{
  const struct {
    const char* Name;
    const char* Home;
    const char* Database;
    const char* Found;
  } Cases[] = {
      {"HOME set", "/home/u", "/home/db", "/home/u"},
      {"HOME of a folder that does not exist", "/nonexistent/home", "/home/db", "/nonexistent/home"},
      {"HOME unset", nullptr, "/home/db", "/home/db"},
      {"HOME empty", "", "/home/db", "/home/db"},
      {"HOME relative", "home/u", "/home/db", "/home/db"},
      {"HOME relative to the working folder", "./u", "/home/db", "/home/db"},
      {"HOME up from the working folder", "../u", "/home/db", "/home/db"},
      // As GLib has it.
      {"no home known at all", nullptr, "", "/"},
      {"a relative one in the database", "x", "db", "/"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(HomeDirFor(Case.Home, Case.Database), Case.Found) << Case.Name;
}

TEST(HomeDirTest, TheSessionsHomeSkipsARelativeHome)
{
  const struct passwd* Entry = getpwuid(getuid());
  // Falls back to "/" just as HomeDirFor does, so the expectation also holds for an account
  // without an absolute home.
  const std::string Database = Entry && g_path_is_absolute(Entry->pw_dir) ? Entry->pw_dir : "/";
  const gchar* Saved = g_getenv("HOME");
  // Copied because g_setenv may invalidate the pointer g_getenv returned; afterwards Saved only
  // tells set from unset.
  const std::string Kept = Saved ? Saved : "";
  g_setenv("HOME", "relative/home", TRUE);
  EXPECT_EQ(DiscoverHomeDir(), Database);
  g_setenv("HOME", "/somewhere/else", TRUE);
  EXPECT_EQ(DiscoverHomeDir(), "/somewhere/else");
  if (Saved)
    g_setenv("HOME", Kept.c_str(), TRUE);
  else
    g_unsetenv("HOME");
}

} // namespace
