#include "app/XScreen.h"

#include <glib.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// XCB, not Xlib: an Xlib connection hands its errors, and the loss of the
// X server, to process-wide handlers, and those are GDK's, which end the
// program from whatever thread met them. XCB returns each error with its
// reply.

namespace {

struct TDisconnect {
  void operator()(xcb_connection_t* X) const { xcb_disconnect(X); }
};
using TConnection = std::unique_ptr<xcb_connection_t, TDisconnect>;

struct TFree {
  void operator()(void* Reply) const { std::free(Reply); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree>;

class TServer {
public:
  explicit TServer(const std::string& Name)
      : X(xcb_connect(Name.empty() ? nullptr : Name.c_str(), &ScreenNumber))
  {
  }
  bool Open() const { return !xcb_connection_has_error(X.get()); }
  int Screen() const { return ScreenNumber; }
  xcb_window_t Root() const
  {
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(X.get()));
    for (int I = 0; I < ScreenNumber && Screens.rem; ++I)
      xcb_screen_next(&Screens);
    return Screens.rem ? Screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
  }
  xcb_atom_t Atom(const std::string& Name)
  {
    TReply<xcb_intern_atom_reply_t> Reply(
        xcb_intern_atom_reply(X.get(), xcb_intern_atom(X.get(), 0, Name.size(), Name.c_str()), nullptr));
    return Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  // A property's bytes when it has the type and format asked for (an
  // error, a window gone, counts as none).
  std::optional<std::string> Property(xcb_window_t Of, const char* Name, xcb_atom_t Type, uint8_t Format)
  {
    TReply<xcb_get_property_reply_t> Reply(xcb_get_property_reply(
        X.get(), xcb_get_property(X.get(), 0, Of, Atom(Name), Type, 0, 1024), nullptr));
    if (!Reply || Reply->type != Type || Reply->format != Format)
      return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(Reply.get())),
                       xcb_get_property_value_length(Reply.get()));
  }
  xcb_window_t WindowProperty(xcb_window_t Of, const char* Name)
  {
    const std::optional<std::string> Value = Property(Of, Name, XCB_ATOM_WINDOW, 32);
    if (!Value || Value->size() != sizeof(xcb_window_t))
      return XCB_WINDOW_NONE;
    xcb_window_t Window;
    Value->copy(reinterpret_cast<char*>(&Window), sizeof Window);
    return Window;
  }
  xcb_window_t SelectionOwner(const std::string& Name)
  {
    TReply<xcb_get_selection_owner_reply_t> Reply(
        xcb_get_selection_owner_reply(X.get(), xcb_get_selection_owner(X.get(), Atom(Name)), nullptr));
    return Reply ? Reply->owner : xcb_window_t(XCB_WINDOW_NONE);
  }

private:
  int ScreenNumber = 0;
  TConnection X;
};

// Only valid text goes into the log.
std::string Text(const std::optional<std::string>& Value)
{
  return Value && g_utf8_validate(Value->data(), Value->size(), nullptr) ? *Value : "";
}

// The window manager's check window, while one runs: it names itself (one
// that has ended leaves the root's property pointing at nothing or
// elsewhere).
xcb_window_t CheckWindow(TServer& X)
{
  const xcb_window_t Check = X.WindowProperty(X.Root(), "_NET_SUPPORTING_WM_CHECK");
  if (Check != XCB_WINDOW_NONE && X.WindowProperty(Check, "_NET_SUPPORTING_WM_CHECK") == Check)
    return Check;
  return XCB_WINDOW_NONE;
}

std::string Utf8Name(TServer& X, xcb_window_t Of)
{
  return Text(X.Property(Of, "_NET_WM_NAME", X.Atom("UTF8_STRING"), 8));
}

// A program's name for its window: the instance name of its class, else
// its UTF-8 title.
std::string WindowName(TServer& X, xcb_window_t Of)
{
  const std::optional<std::string> Class = X.Property(Of, "WM_CLASS", XCB_ATOM_STRING, 8);
  const std::string Instance = Class ? Text(Class->substr(0, Class->find('\0'))) : "";
  return Instance.empty() ? Utf8Name(X, Of) : Instance;
}

std::string CompositingSelection(const TServer& X)
{
  return "_NET_WM_CM_S" + std::to_string(X.Screen());
}

} // namespace

std::optional<TCompositorFacts> TXScreen::Look()
{
  TServer X(DisplayName);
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
  return Facts;
}

bool TXScreen::AwaitCompositing(bool Composited)
{
  TServer X(DisplayName);
  if (!X.Open())
    return true;
  const std::string Selection = CompositingSelection(X);
  const gint64 Until = g_get_monotonic_time() + gint64(WaitMs) * 1000;
  for (;;) {
    if ((X.SelectionOwner(Selection) != XCB_WINDOW_NONE) == Composited)
      return true;
    // The X server has gone: nothing is left to wait for.
    if (!X.Open())
      return true;
    const gint64 Left = (Until - g_get_monotonic_time()) / 1000;
    if (Left <= 0)
      return false;
    // Asked again every 50 ms, or at once when the way out stops the wait.
    pollfd Stopped{Stop ? Stop->Fd() : -1, POLLIN, 0};
    if (poll(&Stopped, 1, int(Left < 50 ? Left : 50)) > 0)
      return true;
  }
}
