// The screen's facts as the tick reads them from the X server, here the
// test's own Xvfb with no window manager, and windows this test makes stand
// for the others.
#include "app/XScreen.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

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
  TCommandStop Stop;
  TXScreen Stopped(gdk_display_get_name(gdk_display_get_default()), &Stop);
  Stopped.WaitMs = 60 * 1000;
  Stop.Stop();
  EXPECT_TRUE(Stopped.AwaitCompositing(true));
  XDestroyWindow(X, Compositor);
}

} // namespace
