/*
 * Checks the Wayland refusal twice: the rule by itself over a table of environment values, then
 * the built program run as a child process. The second test sees that the program really consults
 * the rule, and that it ends before it leaves files in its home folder.
 */
#include "rules/SessionType.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

namespace {

TEST(SessionType, OnlyAnX11SessionGoesOn)
{
  const struct {
    const char* SessionType;
    const char* WaylandDisplay;
    bool Refused;
  } Cases[] = {
      {"x11", nullptr, false},      {nullptr, nullptr, false},      {"tty", nullptr, false},
      {"x11", "", false},           {"wayland", nullptr, true},     {"wayland", "wayland-0", true},
      {nullptr, "wayland-1", true}, {"x11", "wayland-0", true},
  };
  // Just whether there is a sentence is compared here; its wording reaches the user through the
  // program, as the next test checks.
  for (const auto& Case : Cases)
    EXPECT_EQ(!WaylandRefusal(Case.SessionType, Case.WaylandDisplay).empty(), Case.Refused)
        << (Case.SessionType ? Case.SessionType : "(unset)") << " / "
        << (Case.WaylandDisplay ? Case.WaylandDisplay : "(unset)");
}

// The built program, started in a Wayland session with an X display beside
// it (Xwayland): one sentence, status 1, and nothing written or started.
TEST(SessionType, TheProgramEndsInAWaylandSession)
{
  const std::string Home = g_dir_make_tmp("tarvelin-wayland-XXXXXX", nullptr);
  // One run for each variable, so that either alone must be enough to end the program.
  for (const char* Variable : {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"}) {
    // A copy of this process's environment, so the test's own stays as it was. Each
    // g_environ_setenv takes over the list and may move it, hence the reassignment every time.
    gchar** Env = g_get_environ();
    Env = g_environ_setenv(Env, "HOME", Home.c_str(), TRUE);
    Env = g_environ_setenv(Env, "XDG_CONFIG_HOME", (Home + "/.config").c_str(), TRUE);
    Env = g_environ_setenv(Env, "XDG_STATE_HOME", (Home + "/.local/state").c_str(), TRUE);
    // Any bus or display it tried would be one that does not answer.
    Env = g_environ_setenv(Env, "DISPLAY", ":9999", TRUE);
    Env = g_environ_setenv(Env, "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Home + "/no-bus").c_str(), TRUE);
    // Both are removed first: a value inherited from the session the tests run in could cause the
    // refusal in place of the one under test.
    Env = g_environ_unsetenv(Env, "XDG_SESSION_TYPE");
    Env = g_environ_unsetenv(Env, "WAYLAND_DISPLAY");
    gchar** Pair = g_strsplit(Variable, "=", 2);
    Env = g_environ_setenv(Env, Pair[0], Pair[1], TRUE);
    g_strfreev(Pair);
    const gchar* Argv[] = {TARVELIN_EXECUTABLE, nullptr};
    gchar* Out = nullptr;
    gchar* Err = nullptr;
    gint Status = 0;
    GError* Error = nullptr;
    ASSERT_TRUE(g_spawn_sync(Home.c_str(), const_cast<gchar**>(Argv), Env, G_SPAWN_DEFAULT, nullptr, nullptr, &Out,
                             &Err, &Status, &Error))
        << Error->message;
    g_strfreev(Env);
    // WIFEXITED comes first because the exit status has a meaning only when the program ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1)
        << Variable;
    EXPECT_STREQ(Out, "");
    EXPECT_EQ(std::string(Err), "tarvelin: " + WaylandRefusal("wayland", nullptr) + "\n") << Variable;
    g_free(Out);
    g_free(Err);
    GDir* Left = g_dir_open(Home.c_str(), 0, nullptr);
    // g_dir_read_name leaves out "." and ".." but not other dot names, so a ".config" or ".local"
    // would be found here.
    EXPECT_EQ(g_dir_read_name(Left), nullptr) << "nothing written in the home folder";
    g_dir_close(Left);
  }
  // Removes an empty folder only, which the check above expects it to be.
  g_rmdir(Home.c_str());
}

} // namespace
