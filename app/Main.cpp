#include "app/SessionCopy.h"
#include "app/Unit1.h"

#include <gtk/gtk.h>

int main(int argc, char** argv)
{
  // A copy already running in this session shows its window instead.
  if (!ClaimSession())
    return 0;
  gtk_init(&argc, &argv);
  Form1 = new TForm1();
  OnShowRequest([] { Form1->TrayIcon1Click(); });
  Dispatch([] { Form1->FormCreate(); });
  // The first show: FormShow hides the window again before it reaches the
  // screen, so only the tray icon appears.
  Dispatch([] { Form1->Window.Show(); });
  gtk_main();
  return 0;
}
