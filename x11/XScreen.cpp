#include "x11/XScreen.h"

#include "x11/XServer.h"

#include <glib.h>
#include <poll.h>

namespace {

// Only valid text goes into the log.
std::string Text(const std::optional<std::string>& Value)
{
  return Value && g_utf8_validate(Value->data(), Value->size(), nullptr) ? *Value : "";
}

std::string Utf8Name(TXServer& X, xcb_window_t Of)
{
  return Text(X.Property(Of, "_NET_WM_NAME", X.Atom("UTF8_STRING"), 8));
}

// A program's name for its window: the instance name of its class, else
// its UTF-8 title.
std::string WindowName(TXServer& X, xcb_window_t Of)
{
  const std::optional<std::string> Class = X.Property(Of, "WM_CLASS", XCB_ATOM_STRING, 8);
  const std::string Instance = Class ? Text(Class->substr(0, Class->find('\0'))) : "";
  return Instance.empty() ? Utf8Name(X, Of) : Instance;
}

std::string CompositingSelection(const TXServer& X)
{
  return "_NET_WM_CM_S" + std::to_string(X.Screen());
}

} // namespace

std::optional<TCompositorFacts> TXScreen::Look()
{
  TXServer X(DisplayName, Stop);
  if (!X.Open())
    return std::nullopt;
  TCompositorFacts Facts;
  const xcb_window_t Check = CheckWindow(X);
  Facts.Managed = Check != XCB_WINDOW_NONE;
  if (Facts.Managed) {
    Facts.WindowManager = Utf8Name(X, Check);
    if (Facts.WindowManager.empty())
      Facts.WindowManager = WindowName(X, Check);
  }
  const xcb_window_t Owner = X.SelectionOwner(CompositingSelection(X));
  Facts.Composited = Owner != XCB_WINDOW_NONE;
  if (Facts.Composited) {
    Facts.CompositorIsWindowManager = Owner == Check;
    Facts.Compositor = WindowName(X, Owner);
  }
  // Lost or stopped on the way: what was read may be half the story.
  if (!X.Open())
    return std::nullopt;
  return Facts;
}

bool TXScreen::AwaitCompositing(bool Composited)
{
  TXServer X(DisplayName, Stop);
  if (!X.Open())
    return true;
  const std::string Selection = CompositingSelection(X);
  const gint64 Until = g_get_monotonic_time() + gint64(WaitMs) * 1000;
  for (;;) {
    const bool Owned = X.SelectionOwner(Selection) != XCB_WINDOW_NONE;
    // The X server has gone, or the way out stopped the wait: nothing is
    // left to wait for.
    if (!X.Open() || Owned == Composited)
      return true;
    const gint64 Left = (Until - g_get_monotonic_time()) / 1000;
    if (Left <= 0)
      return false;
    // Asked again every 50 ms, or at once when the way out stops the wait.
    pollfd Stopped{X.StopFd(), POLLIN, 0};
    if (poll(&Stopped, 1, int(Left < 50 ? Left : 50)) > 0)
      return true;
  }
}
