// The window lives in the tray: it starts hidden, comes back bottom-right on
// a tray click and hides again when minimised.
#include "app/Unit1.h"

void TForm1::FormShow()
{
  Window.Move(Window.ScreenWidth() - Window.Width() - 20,
              Window.ScreenHeight() - Window.Height() - 80);
  // Lines logged while the window was hidden were scrolled to by a layout
  // made for a width the log may never have had: the newest one is brought
  // into view once the shown window has been laid out.
  Post([this] { Memo2.ScrollToEnd(); });
  if (FirstShow) {
    FirstShow = false;
    Window.SetWindowState(TWindowState::Minimised);
    Window.Hide();
  }
}

void TForm1::FormWindowStateChange(TWindowState State)
{
  if (IgnoreStateChange) {
    IgnoreStateChange = false;
    return;
  }
  if (State == TWindowState::Normal) {
    Window.Show();
    Restoring = false;
  } else if (!Restoring) {
    Window.Hide();
  }
}

void TForm1::TrayIcon1Click()
{
  if (!IgnoreStateChange)
    Restoring = true;
  Window.SetWindowState(TWindowState::Normal);
  Window.Show();
  Window.SetFocus();
}

void TForm1::MenuItem4Click()
{
  TrayIcon1Click();
}
