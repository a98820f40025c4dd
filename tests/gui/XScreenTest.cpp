// The screen's facts as the tick reads them from the X server, here the
// test's own Xvfb with no window manager, and windows this test makes stand
// for the others.
#include "x11/XScreen.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

extern char** environ;

namespace {

// An X server of the test's own, which it can make stop answering.
class TOwnXServer {
public:
  TOwnXServer()
  {
    int Ends[2];
    if (pipe(Ends) != 0)
      return;
    fcntl(Ends[0], F_SETFD, FD_CLOEXEC);
    const std::string Fd = std::to_string(Ends[1]);
    const char* Argv[] = {"Xvfb",    "-displayfd", Fd.c_str(), "-nolisten", "tcp",
                          "-noreset", "-screen",    "0",        "64x64x24",  nullptr};
    if (posix_spawnp(&Pid, "Xvfb", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0)
      Pid = -1;
    close(Ends[1]);
    // It writes its display's number once it answers (a minute at most).
    std::string Number;
    pollfd Said{Ends[0], POLLIN, 0};
    char Byte;
    while (Pid > 0 && poll(&Said, 1, 60 * 1000) == 1 && read(Ends[0], &Byte, 1) == 1 && Byte != '\n')
      Number += Byte;
    close(Ends[0]);
    if (!Number.empty())
      Name = ":" + Number;
  }
  ~TOwnXServer()
  {
    if (Pid <= 0)
      return;
    kill(Pid, SIGCONT);
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  // Bytes it has written so far, its answers among them.
  long long Written() const
  {
    gchar* Io = nullptr;
    if (!g_file_get_contents(("/proc/" + std::to_string(Pid) + "/io").c_str(), &Io, nullptr, nullptr))
      return -1;
    const char* Line = std::strstr(Io, "wchar: ");
    const long long Count = Line ? std::atoll(Line + 7) : -1;
    g_free(Io);
    return Count;
  }
  std::string Name; // "" when it did not start
  pid_t Pid = -1;
};

class XScreenTest : public ::testing::Test {
protected:
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Window Root = DefaultRootWindow(X);
  Atom Check = XInternAtom(X, "_NET_SUPPORTING_WM_CHECK", False);
  Atom Selection = XInternAtom(X, "_NET_WM_CM_S0", False);
  TXScreen Screen{gdk_display_get_name(gdk_display_get_default()), nullptr};

  Window MakeWindow(const char* Class)
  {
    const Window Made = XCreateSimpleWindow(X, Root, 0, 0, 1, 1, 0, 0, 0);
    XClassHint Hint{const_cast<char*>(Class), const_cast<char*>(Class)};
    XSetClassHint(X, Made, &Hint);
    return Made;
  }
  void PointCheck(Window From, Window To)
  {
    XChangeProperty(X, From, Check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&To), 1);
  }
  void TearDown() override
  {
    XSetSelectionOwner(X, Selection, None, CurrentTime);
    XDeleteProperty(X, Root, Check);
    XSync(X, False);
  }
};

TEST_F(XScreenTest, NamesWhoManagesAndWhoComposites)
{
  std::optional<TCompositorFacts> Facts = Screen.Look();
  ASSERT_TRUE(Facts);
  EXPECT_FALSE(Facts->Managed);
  EXPECT_FALSE(Facts->Composited);

  // A compositor of its own beside no window manager.
  const Window Picom = MakeWindow("picom");
  XSetSelectionOwner(X, Selection, Picom, CurrentTime);
  XSync(X, False);
  Facts = Screen.Look();
  EXPECT_FALSE(Facts->Managed);
  EXPECT_TRUE(Facts->Composited);
  EXPECT_EQ(Facts->Compositor, "picom");
  EXPECT_FALSE(Facts->CompositorIsWindowManager);

  // A window manager that composites itself, named by its check window.
  const Window Manager = MakeWindow("xfwm4");
  XChangeProperty(X, Manager, XInternAtom(X, "_NET_WM_NAME", False), XInternAtom(X, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>("Xfwm4"), 5);
  PointCheck(Manager, Manager);
  PointCheck(Root, Manager);
  XSetSelectionOwner(X, Selection, Manager, CurrentTime);
  XSync(X, False);
  Facts = Screen.Look();
  EXPECT_TRUE(Facts->Managed);
  EXPECT_EQ(Facts->WindowManager, "Xfwm4");
  EXPECT_EQ(Facts->Compositor, "xfwm4");
  EXPECT_TRUE(Facts->CompositorIsWindowManager);

  // One that has ended leaves the root pointing at a window that is gone:
  // an X error on the tick's own connection, which GDK must never see
  // (its handler would end the program).
  XDestroyWindow(X, Manager);
  XSync(X, False);
  Facts = Screen.Look();
  ASSERT_TRUE(Facts);
  EXPECT_FALSE(Facts->Managed);
  EXPECT_FALSE(Facts->Composited);
  XDestroyWindow(X, Picom);
}

TEST_F(XScreenTest, AwaitsTheSelectionChangingHands)
{
  Screen.WaitMs = 300;
  const Window Compositor = MakeWindow("xfwm4");
  XSetSelectionOwner(X, Selection, Compositor, CurrentTime);
  XSync(X, False);
  EXPECT_TRUE(Screen.AwaitCompositing(true));
  EXPECT_FALSE(Screen.AwaitCompositing(false)) << "still held when the wait runs out";
  XSetSelectionOwner(X, Selection, None, CurrentTime);
  XSync(X, False);
  EXPECT_TRUE(Screen.AwaitCompositing(false));
  EXPECT_FALSE(Screen.AwaitCompositing(true));

  // The way out does not wait it out.
  g_autoptr(GCancellable) Stop = g_cancellable_new();
  TXScreen Stopped(gdk_display_get_name(gdk_display_get_default()), Stop);
  Stopped.WaitMs = 60 * 1000;
  g_cancellable_cancel(Stop);
  EXPECT_TRUE(Stopped.AwaitCompositing(true));
  XDestroyWindow(X, Compositor);
}

TEST(XScreenStopTest, TheWayOutEndsAWaitOnAnXServerThatNoLongerAnswers)
{
  TOwnXServer Server;
  ASSERT_NE(Server.Name, "") << "Xvfb did not start";
  g_autoptr(GCancellable) Stop = g_cancellable_new();
  TXScreen Screen(Server.Name, Stop);
  Screen.WaitMs = 10 * 60 * 1000;
  // Nobody composites there: the wait for a compositor asks and asks.
  const long long Before = Server.Written();
  auto Waiting = std::async(std::launch::async, [&] { return Screen.AwaitCompositing(true); });
  // Answering it (the connection's set-up, then question after question),
  // however slowly a loaded machine starts the thread.
  long long Seen = Before;
  int Answers = 0;
  for (int I = 0; I < 600 && Answers < 3; ++I) {
    g_usleep(100 * 1000);
    const long long Now = Server.Written();
    Answers += Now > Seen;
    Seen = Now;
  }
  ASSERT_GE(Answers, 3) << "the wait never asked";
  kill(Server.Pid, SIGSTOP);
  // The next question finds no answer; then the way out stops the wait.
  g_usleep(300 * 1000);
  g_cancellable_cancel(Stop);
  const bool Ended = Waiting.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Answering again lets a wait that did not end go, so the test ends.
  kill(Server.Pid, SIGCONT);
  EXPECT_TRUE(Ended) << "the wait went on after the stop";
  EXPECT_TRUE(Waiting.get());
}

} // namespace
