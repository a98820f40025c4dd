// The window lives in the tray; the rules are DecideVisibility's, these
// handlers carry them out.
#include "app/Unit1.h"

#include "rules/Visibility.h"

namespace {

void Apply(TFormWindow& Window, const TVisibilityActions& Actions)
{
  if (Actions.Move)
    Window.Move(Actions.Left, Actions.Top);
  if (Actions.Normalise)
    Window.SetWindowState(TWindowState::Normal);
  if (Actions.Minimise)
    Window.SetWindowState(TWindowState::Minimised);
  if (Actions.Show)
    Window.Show();
  if (Actions.Hide)
    Window.Hide();
  if (Actions.Focus)
    Window.SetFocus();
}

void Decide(TFormWindow& Window, TVisibilityEvent Event)
{
  Apply(Window, DecideVisibility(Event, FirstShow, Restoring, IgnoreStateChange,
                                 {Window.ScreenWidth(), Window.ScreenHeight()},
                                 {Window.Width(), Window.Height()}));
}

} // namespace

void TForm1::FormShow()
{
  // Lines logged while the window was hidden were scrolled to by a layout
  // made for a width the log may never have had: the newest one is brought
  // into view once the shown window has been laid out.
  Post([this] { Memo2.ScrollToEnd(); });
  Decide(Window, TVisibilityEvent::Shown);
}

void TForm1::FormWindowStateChange(TWindowState State)
{
  Decide(Window, State == TWindowState::Normal ? TVisibilityEvent::ReportedNormal
                                               : TVisibilityEvent::ReportedMinimised);
}

void TForm1::TrayIcon1Click()
{
  Decide(Window, TVisibilityEvent::TrayClick);
}

void TForm1::MenuItem4Click()
{
  TrayIcon1Click();
}
