// The X server's own screensaver held off on the test's own Xvfb: with a
// one-second timeout it comes on by itself, unless the program suspends it.
#include "x11/XScreenSaver.h"

#include <gtest/gtest.h>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <xcb/screensaver.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

class XScreenSaverTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    X = xcb_connect(Name.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(X));
    // Set on this X server alone, which ends with the test.
    xcb_set_screen_saver(X, 1, 1, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_force_screen_saver(X, XCB_SCREEN_SAVER_RESET);
    Sync();
  }
  void TearDown() override
  {
    xcb_set_screen_saver(X, 0, 0, XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
    xcb_force_screen_saver(X, XCB_SCREEN_SAVER_RESET);
    Sync();
    xcb_disconnect(X);
  }
  // Waits until the server has done what was sent.
  void Sync() { std::free(xcb_get_input_focus_reply(X, xcb_get_input_focus(X), nullptr)); }
  bool SaverOn()
  {
    xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    xcb_screensaver_query_info_reply_t* Info =
        xcb_screensaver_query_info_reply(X, xcb_screensaver_query_info(X, Screen->root), nullptr);
    const bool On = Info && Info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(Info);
    return On;
  }
  // Whether the saver comes on within Seconds.
  bool SaverComesOnWithin(double Seconds)
  {
    const gint64 Until = g_get_monotonic_time() + gint64(Seconds * G_USEC_PER_SEC);
    while (g_get_monotonic_time() < Until) {
      if (SaverOn())
        return true;
      g_usleep(50000);
    }
    return SaverOn();
  }
  std::string Name = gdk_display_get_name(gdk_display_get_default());
  xcb_connection_t* X = nullptr;
};

TEST_F(XScreenSaverTest, TheSaverStaysOffWhileSuspendedAndComesOnOnceResumedOrTheHolderIsGone)
{
  ASSERT_TRUE(SaverComesOnWithin(30)) << "the X server's own saver, unsuspended";
  xcb_force_screen_saver(X, XCB_SCREEN_SAVER_RESET);
  Sync();

  // A suspension ends the saver that is on and keeps it off.
  auto Suspension = std::make_unique<TXScreenSaver>(Name);
  Suspension->Suspend();
  Suspension->Suspend(); // once is enough: a second leaves it as it is
  EXPECT_FALSE(SaverComesOnWithin(4)) << "four times the saver's timeout";
  Suspension->Resume();
  EXPECT_TRUE(SaverComesOnWithin(30));

  // The holder gone (its connection closed, as at a crash): on again.
  xcb_force_screen_saver(X, XCB_SCREEN_SAVER_RESET);
  Sync();
  Suspension->Suspend();
  EXPECT_FALSE(SaverComesOnWithin(4));
  Suspension.reset();
  EXPECT_TRUE(SaverComesOnWithin(30));
}

TEST_F(XScreenSaverTest, AnXServerThatCannotBeReachedIsAnError)
{
  TXScreenSaver Nowhere(":65000");
  EXPECT_THROW(Nowhere.Suspend(), std::runtime_error);
  Nowhere.Resume();
}

int OpenDescriptors()
{
  int Count = 0;
  if (GDir* Fds = g_dir_open("/proc/self/fd", 0, nullptr)) {
    while (g_dir_read_name(Fds))
      ++Count;
    g_dir_close(Fds);
  }
  return Count;
}

// A suspension that fails, once a game, costs nothing: the connection it
// made is closed again.
TEST_F(XScreenSaverTest, AnXServerWithoutTheExtensionIsAnErrorThatKeepsNoConnection)
{
  // An X server of the test's own, without the screensaver extension; it
  // writes its display's number when it is ready. Each game's connection is
  // its last client: without -noreset it would start over each time, and a
  // connection made meanwhile fail.
  GError* Error = nullptr;
  const auto Flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  GSubprocess* Server = g_subprocess_new(Flags, &Error, "Xvfb", "-displayfd", "1", "-extension", "MIT-SCREEN-SAVER",
                                         "-nolisten", "tcp", "-noreset", nullptr);
  ASSERT_NE(Server, nullptr) << Error->message;
  GDataInputStream* Out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(Server));
  gchar* Number = g_data_input_stream_read_line(Out, nullptr, nullptr, nullptr);
  g_object_unref(Out);
  ASSERT_NE(Number, nullptr);
  const std::string Display = std::string(":") + Number;
  g_free(Number);
  TXScreenSaver Suspension(Display);
  const int Before = OpenDescriptors();
  for (int Game = 0; Game < 20; ++Game) {
    try {
      Suspension.Suspend();
      ADD_FAILURE() << "suspended without the extension";
    } catch (const std::runtime_error& Why) {
      EXPECT_STREQ(Why.what(), "the X server has no MIT-SCREEN-SAVER extension") << "game " << Game;
    }
    Suspension.Resume();
  }
  EXPECT_EQ(OpenDescriptors(), Before);
  g_subprocess_send_signal(Server, SIGTERM);
  g_subprocess_wait(Server, nullptr, nullptr);
  g_object_unref(Server);
}

} // namespace
