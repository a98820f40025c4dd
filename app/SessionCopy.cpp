// GApplication alone, without GTK's application class: GLib's own way of
// owning a name and passing "activate" from a later start to the first.
#include "app/SessionCopy.h"

#include <gio/gio.h>

#include <string>

const char* const SessionBusName = "org.tarvelin.Tarvelin";

namespace {
// Lives as long as the process: the bus frees the name when the process ends.
GApplication* Session = nullptr;

// How long a running copy may take to answer. Its event loop answers
// between ticks; a tick holds it for three commands at most, each cut off
// at the command time limit.
const int OwnerAnswerMs = 10000;

// The session bus, or none. Kept for the life of the process: it is the
// connection GApplication goes on to use, made once.
GDBusConnection* SessionBus()
{
  static GDBusConnection* const Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return Bus;
}

// The unique bus name of the copy that owns the name; "" when none does or
// there is no session bus.
std::string NameOwner()
{
  GDBusConnection* Bus = SessionBus();
  if (!Bus)
    return "";
  GVariant* Owner = g_dbus_connection_call_sync(
      Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", SessionBusName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  std::string Unique;
  if (Owner) {
    const gchar* Name = nullptr;
    g_variant_get(Owner, "(&s)", &Name);
    Unique = Name;
    g_variant_unref(Owner);
  }
  return Unique;
}

// True when a copy owns the name but its event loop does not answer within
// OwnerAnswerMs. GApplication would wait 25 s twice over for it and then
// run this copy beside it. The question is one GApplication answers from
// the owner's event loop (the bus's own Ping is answered by a thread even
// while that loop is stuck).
bool OwnerSilent()
{
  const std::string Owner = NameOwner();
  if (Owner.empty())
    return false;
  gchar* Path = g_strconcat("/", SessionBusName, nullptr);
  g_strdelimit(Path, ".", '/');
  GError* Error = nullptr;
  GVariant* Answer = g_dbus_connection_call_sync(SessionBus(), Owner.c_str(), Path, "org.gtk.Actions", "DescribeAll",
                                                 nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, OwnerAnswerMs,
                                                 nullptr, &Error);
  g_free(Path);
  const bool Silent = !Answer && g_error_matches(Error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  if (Answer)
    g_variant_unref(Answer);
  g_clear_error(&Error);
  return Silent;
}

} // namespace

TSessionClaim ClaimSession()
{
  if (OwnerSilent())
    return TSessionClaim::OwnerSilent;
  // Without a session bus GLib registers the copy as one of its own. A
  // failure means the owner did not answer: one that has just ended leaves
  // the name free for the second try.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    if (Session)
      g_object_unref(Session);
    Session = g_application_new(SessionBusName, G_APPLICATION_DEFAULT_FLAGS);
    if (g_application_register(Session, nullptr, nullptr))
      break;
  }
  if (!g_application_get_is_registered(Session))
    return NameOwner().empty() ? TSessionClaim::RunHere : TSessionClaim::OwnerSilent;
  if (!g_application_get_is_remote(Session))
    return TSessionClaim::RunHere;
  g_application_activate(Session);
  // The request is only queued; it must leave before this copy ends.
  if (GDBusConnection* Bus = g_application_get_dbus_connection(Session))
    g_dbus_connection_flush_sync(Bus, nullptr, nullptr);
  return TSessionClaim::ShownThere;
}

void OnShowRequest(TAction Action)
{
  ConnectAction(Session, "activate", std::move(Action));
}
