#include "app/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <poll.h>

#include <memory>

namespace {

Bool DropError(Display*, XErrorEvent*, xError*)
{
  return False;
}

struct TCloseDisplay {
  void operator()(Display* X) const { XCloseDisplay(X); }
};
using TDisplay = std::unique_ptr<Display, TCloseDisplay>;

// A connection whose errors stay on it: the process-wide error handler is
// GDK's, which ends the program on any error it did not expect.
TDisplay Connect(const std::string& Name)
{
  TDisplay X(XOpenDisplay(Name.empty() ? nullptr : Name.c_str()));
  if (X)
    for (int Code = 1; Code < 256; ++Code)
      XESetWireToError(X.get(), Code, DropError);
  return X;
}

std::optional<Window> WindowProperty(Display* X, Window Of, const char* Name)
{
  const Atom Property = XInternAtom(X, Name, True);
  if (Property == None)
    return std::nullopt;
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0;
  unsigned long After = 0;
  unsigned char* Data = nullptr;
  std::optional<Window> Value;
  if (XGetWindowProperty(X, Of, Property, 0, 1, False, XA_WINDOW, &Type, &Format, &Count, &After, &Data) == Success
      && Data && Type == XA_WINDOW && Format == 32 && Count == 1)
    Value = reinterpret_cast<unsigned long*>(Data)[0];
  if (Data)
    XFree(Data);
  return Value;
}

std::string Utf8Property(Display* X, Window Of, const char* Name)
{
  const Atom Property = XInternAtom(X, Name, True);
  const Atom Utf8 = XInternAtom(X, "UTF8_STRING", True);
  if (Property == None || Utf8 == None)
    return "";
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0;
  unsigned long After = 0;
  unsigned char* Data = nullptr;
  std::string Value;
  if (XGetWindowProperty(X, Of, Property, 0, 256, False, Utf8, &Type, &Format, &Count, &After, &Data) == Success
      && Data && Type == Utf8 && Format == 8)
    Value.assign(reinterpret_cast<const char*>(Data), Count);
  if (Data)
    XFree(Data);
  // Shown in the log as it is: only valid text.
  return g_utf8_validate(Value.data(), Value.size(), nullptr) ? Value : "";
}

// The window manager's check window, while one runs: it names itself (one
// that has ended leaves the root's property pointing at nothing or
// elsewhere).
Window CheckWindow(Display* X)
{
  const std::optional<Window> Check = WindowProperty(X, DefaultRootWindow(X), "_NET_SUPPORTING_WM_CHECK");
  if (Check && *Check != None && WindowProperty(X, *Check, "_NET_SUPPORTING_WM_CHECK") == Check)
    return *Check;
  return None;
}

// A program's name for its window: the class name, else its UTF-8 title.
std::string WindowName(Display* X, Window Of)
{
  XClassHint Class{};
  std::string Name;
  if (XGetClassHint(X, Of, &Class)) {
    if (Class.res_name && g_utf8_validate(Class.res_name, -1, nullptr))
      Name = Class.res_name;
    XFree(Class.res_name);
    XFree(Class.res_class);
  }
  return Name.empty() ? Utf8Property(X, Of, "_NET_WM_NAME") : Name;
}

Window CompositingOwner(Display* X)
{
  const std::string Selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(X));
  return XGetSelectionOwner(X, XInternAtom(X, Selection.c_str(), False));
}

} // namespace

std::optional<TCompositorFacts> TXScreen::Look()
{
  const TDisplay X = Connect(DisplayName);
  if (!X)
    return std::nullopt;
  TCompositorFacts Facts;
  const Window Check = CheckWindow(X.get());
  Facts.Managed = Check != None;
  if (Facts.Managed)
    Facts.WindowManager = Utf8Property(X.get(), Check, "_NET_WM_NAME");
  const Window Owner = CompositingOwner(X.get());
  Facts.Composited = Owner != None;
  if (Facts.Composited) {
    Facts.CompositorIsWindowManager = Owner == Check;
    Facts.Compositor = WindowName(X.get(), Owner);
  }
  if (Facts.Managed && Facts.WindowManager.empty())
    Facts.WindowManager = WindowName(X.get(), Check);
  return Facts;
}

bool TXScreen::AwaitCompositing(bool Composited)
{
  const TDisplay X = Connect(DisplayName);
  if (!X)
    return true;
  const gint64 Until = g_get_monotonic_time() + gint64(WaitMs) * 1000;
  for (;;) {
    if ((CompositingOwner(X.get()) != None) == Composited)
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
