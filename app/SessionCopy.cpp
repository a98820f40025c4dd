// GApplication alone, without GTK's application class: GLib's own way of
// owning a name and passing "activate" from a later start to the first.
#include "app/SessionCopy.h"

#include <gio/gio.h>

const char* const SessionBusName = "org.tarvelin.Tarvelin";

namespace {
// Lives as long as the process: the bus frees the name when the process ends.
GApplication* Session = nullptr;
} // namespace

bool ClaimSession()
{
  // Without a session bus GLib registers the copy as one of its own. A
  // failure means the owner did not answer: one that has just ended leaves
  // the name free for the second try; one that hangs leaves this copy to run.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    if (Session)
      g_object_unref(Session);
    Session = g_application_new(SessionBusName, G_APPLICATION_DEFAULT_FLAGS);
    if (g_application_register(Session, nullptr, nullptr))
      break;
  }
  if (!g_application_get_is_registered(Session) || !g_application_get_is_remote(Session))
    return true;
  g_application_activate(Session);
  // The request is only queued; it must leave before this copy ends.
  if (GDBusConnection* Bus = g_application_get_dbus_connection(Session))
    g_dbus_connection_flush_sync(Bus, nullptr, nullptr);
  return false;
}

void OnShowRequest(TAction Action)
{
  ConnectAction(Session, "activate", std::move(Action));
}
