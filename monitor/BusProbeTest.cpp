// Whether a session bus still runs, asked of real buses of the test's own.
#include "monitor/BusProbe.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// A session bus at a socket path, as dbus-daemon is started for a login.
class TBus {
public:
  explicit TBus(const std::string& Socket)
  {
    const std::string Listen = "--address=unix:path=" + Socket;
    const gchar* Argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                           Listen.c_str(), nullptr};
    int Out = -1;
    GError* Error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(Argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                  &Pid, nullptr, &Out, nullptr, &Error)) {
      ADD_FAILURE() << Error->message;
      g_error_free(Error);
      return;
    }
    // It prints its address once it listens.
    char Byte;
    while (read(Out, &Byte, 1) == 1 && Byte != '\n')
      Address += Byte;
    close(Out);
  }
  ~TBus() { Kill(); }
  TBus(const TBus&) = delete;
  TBus& operator=(const TBus&) = delete;
  void Signal(int Number) const { kill(Pid, Number); }
  // As a broken logout ends it: at once, its socket left behind.
  void Kill()
  {
    if (Pid <= 0)
      return;
    kill(Pid, SIGCONT);
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    g_spawn_close_pid(Pid);
    Pid = 0;
  }
  std::string Address;

private:
  GPid Pid = 0;
};

class BusProbeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gchar* Made = g_dir_make_tmp("tarvelin-bus-XXXXXX", nullptr);
    Dir = Made;
    g_free(Made);
    Socket = Dir + "/bus";
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0); }
  std::string Dir;
  std::string Socket;
};

const char* Said(TBusState State)
{
  return State == TBusState::Running ? "running" : State == TBusState::Ended ? "ended" : "unknown";
}

TEST_F(BusProbeTest, ABusThatRunsRunsAndOneThatWasKilledHasEnded)
{
  TBus Old(Socket);
  ASSERT_FALSE(Old.Address.empty());
  EXPECT_STREQ(Said(SessionBusState(Old.Address)), "running");
  EXPECT_STREQ(Said(SessionBusState("unix:path=" + Socket)), "running") << "an address without its guid";
  Old.Kill();
  ASSERT_TRUE(g_file_test(Socket.c_str(), G_FILE_TEST_EXISTS)) << "a killed bus leaves its socket";
  EXPECT_STREQ(Said(SessionBusState(Old.Address)), "ended");
  // The next login's bus in the same place is another session's.
  TBus New(Socket);
  EXPECT_STREQ(Said(SessionBusState(New.Address)), "running");
  EXPECT_STREQ(Said(SessionBusState(Old.Address)), "ended");
  New.Kill();
  ASSERT_EQ(g_unlink(Socket.c_str()), 0);
  EXPECT_STREQ(Said(SessionBusState(Old.Address)), "ended") << "its socket removed";
  ASSERT_TRUE(g_file_set_contents((Dir + "/file").c_str(), "", -1, nullptr));
  for (const std::string& Address : {"unix:path=" + Dir + "/gone/bus", "unix:path=" + Dir + "/file/bus",
                                     std::string("unix:abstract=/tmp/tarvelin-no-such-bus,guid=00")})
    EXPECT_STREQ(Said(SessionBusState(Address)), "ended") << Address;
}

TEST_F(BusProbeTest, ABusThatDoesNotAnswerIsNotTakenForEnded)
{
  TBus Bus(Socket);
  // Stopped: it takes the connection but never answers. Asked within its
  // limit, however long the bus keeps silent.
  Bus.Signal(SIGSTOP);
  const auto Began = std::chrono::steady_clock::now();
  EXPECT_STREQ(Said(SessionBusState(Bus.Address, 300)), "unknown");
  EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(5));
  Bus.Signal(SIGCONT);
  EXPECT_STREQ(Said(SessionBusState(Bus.Address)), "running");
}

TEST_F(BusProbeTest, NoAddressIsTriedThatWouldStartABus)
{
  // GLib would run dbus-launch for these: a stand-in notes whether it ran.
  const std::string Ran = Dir + "/ran";
  const std::string Launch = Dir + "/dbus-launch";
  ASSERT_TRUE(g_file_set_contents(Launch.c_str(), ("#!/bin/sh\ntouch '" + Ran + "'\nexit 1\n").c_str(), -1, nullptr));
  ASSERT_EQ(g_chmod(Launch.c_str(), 0755), 0);
  const std::string Path = g_getenv("PATH");
  const gchar* Display = g_getenv("DISPLAY");
  const std::string KeptDisplay = Display ? Display : "";
  // GLib autolaunches only for a display.
  g_setenv("PATH", (Dir + ":" + Path).c_str(), TRUE);
  g_setenv("DISPLAY", ":97", TRUE);
  for (const char* Address : {"autolaunch:", "autolaunch:scope=x", "unix:path=/x;autolaunch:", "", "nonsense"})
    EXPECT_STREQ(Said(SessionBusState(Address)), "unknown") << Address;
  g_setenv("PATH", Path.c_str(), TRUE);
  if (Display)
    g_setenv("DISPLAY", KeptDisplay.c_str(), TRUE);
  else
    g_unsetenv("DISPLAY");
  EXPECT_FALSE(g_file_test(Ran.c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
