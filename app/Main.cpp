#include "app/Unit1.h"

#include <gtk/gtk.h>

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  Form1 = new TForm1();
  Dispatch([] { Form1->FormCreate(); });
  // The first show: FormShow hides the window again before it reaches the
  // screen, so only the tray icon appears.
  Dispatch([] { Form1->Window.Show(); });
  gtk_main();
  return 0;
}
