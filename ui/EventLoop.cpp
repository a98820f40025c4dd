/*
 * Runs the main loop and the nested loops of waiting dialogs so that the program's end can unwind
 * them together. WaitForAnswer lists its loop in Nested and blocks in it until a signal handler or
 * EndEventLoops quits it. Ending is never cleared, so later runs and waits return at once.
 */
#include "ui/EventLoop.h"

#include <algorithm>
#include <vector>

namespace {

bool Ending = false;
// The nested loops that run now, outermost first.
std::vector<GMainLoop*> Nested;

struct TAnswerWait {
  GMainLoop* Loop;
  gint Response = GTK_RESPONSE_NONE;
};

void Answered(GtkDialog*, gint Response, gpointer Data)
{
  auto* Wait = static_cast<TAnswerWait*>(Data);
  Wait->Response = Response;
  g_main_loop_quit(Wait->Loop);
}

// Leaves Response alone: an answer given before the dialog goes survives, and without one it stays
// GTK_RESPONSE_NONE.
void Gone(GtkWidget*, gpointer Data)
{
  g_main_loop_quit(static_cast<TAnswerWait*>(Data)->Loop);
}

// GtkDialog answers its close button itself (GTK_RESPONSE_DELETE_EVENT);
// the window stays for its caller to destroy.
gboolean Closed(GtkWidget*, GdkEvent*, gpointer)
{
  return TRUE;
}

} // namespace

void RunEventLoop()
{
  if (!Ending)
    gtk_main();
}

void EndEventLoops()
{
  Ending = true;
  for (auto Loop = Nested.rbegin(); Loop != Nested.rend(); ++Loop)
    g_main_loop_quit(*Loop);
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

gint WaitForAnswer(GtkDialog* Dialog)
{
  if (Ending)
    return GTK_RESPONSE_NONE;
  g_object_ref(Dialog);
  TAnswerWait Wait{g_main_loop_new(nullptr, FALSE)};
  const gulong Handlers[] = {
      g_signal_connect(Dialog, "response", G_CALLBACK(Answered), &Wait),
      g_signal_connect(Dialog, "unmap", G_CALLBACK(Gone), &Wait),
      g_signal_connect(Dialog, "destroy", G_CALLBACK(Gone), &Wait),
      g_signal_connect(Dialog, "delete-event", G_CALLBACK(Closed), nullptr),
  };
  gtk_widget_show(GTK_WIDGET(Dialog));
  Nested.push_back(Wait.Loop);
  g_main_loop_run(Wait.Loop);
  Nested.erase(std::find(Nested.begin(), Nested.end(), Wait.Loop));
  // Destroying the dialog may already have dropped these handlers, hence the check. None may
  // outlast this call, as they point to Wait on its stack.
  for (gulong Handler : Handlers)
    if (g_signal_handler_is_connected(Dialog, Handler))
      g_signal_handler_disconnect(Dialog, Handler);
  g_main_loop_unref(Wait.Loop);
  g_object_unref(Dialog);
  return Wait.Response;
}
