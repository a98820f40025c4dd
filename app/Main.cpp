#include "app/ExitPaths.h"
#include "app/RootStart.h"
#include "app/SessionCopy.h"
#include "app/Unit1.h"
#include "rules/CommandLineOptions.h"
#include "rules/SessionType.h"
#include "ui/EventLoop.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
  // Nothing here draws with GL, yet GDK would load the GL driver at start to
  // choose its visuals: some 50 MB resident, 10 MB of it the program's own.
  // Set before any thread runs; a choice of the user's own stands.
  g_setenv("GDK_GL", "disable", FALSE);
  // --help and --version need neither the session bus nor a display.
  const TStartChoice Choice = ChooseStartAction({argv + 1, argv + argc});
  if (Choice.Action == TStartAction::Print) {
    if (std::fputs(Choice.Output.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      g_printerr("tarvelin: cannot write to standard output: %s\n", g_strerror(errno));
      return 1;
    }
    return 0;
  }
  // Nothing here works in a Wayland session: said before anything is
  // written or registered.
  const std::string NotHere = WaylandRefusal(g_getenv("XDG_SESSION_TYPE"), g_getenv("WAYLAND_DISPLAY"));
  if (!NotHere.empty()) {
    g_printerr("tarvelin: %s\n", NotHere.c_str());
    return 1;
  }
  // Root on another user's desktop says so and ends, before the claim
  // registers it on that user's session bus.
  if (!MayJoinThisDesktop())
    return 1;
  // A copy already running in this session shows its window instead.
  switch (ClaimSession()) {
  case TSessionClaim::ShownThere:
    return 0;
  case TSessionClaim::OwnerSilent:
    g_printerr("tarvelin: a copy is already running in this session but does not answer\n");
    return 1;
  case TSessionClaim::RunHere:
    break;
  }
  gtk_init(&argc, &argv);
  Form1 = new TForm1();
  GiveBackCompositingOnEveryExit();
  OnShowRequest([] { Form1->TrayIcon1Click(); });
  Dispatch([] { Form1->FormCreate(); });
  // The first show: FormShow hides the window again before it reaches the
  // screen, so only the tray icon appears.
  Dispatch([] { Form1->Window.Show(); });
  RunEventLoop();
  return 0;
}
