// GApplication alone, without GTK's application class: GLib's own way of
// owning a name and passing "activate" from a later start to the first.
#include "app/SessionCopy.h"

#include "rules/SessionStep.h"

#include <gio/gio.h>

const char* const SessionBusName = "org.tarvelin.Tarvelin";

namespace {
// Lives as long as the process: the bus frees the name when the process ends.
GApplication* Session = nullptr;

// How long a running copy may take to answer. Its event loop answers
// between ticks; a tick holds it for three commands at most, each cut off
// at the command time limit.
const int OwnerAnswerMs = 10000;

// Owners that leave just as they are asked, one after another, before the
// start gives up as on a silent one.
const int Rounds = 3;

// The session bus, or none. Kept for the life of the process: it is the
// connection GApplication goes on to use, made once.
GDBusConnection* SessionBus()
{
  static GDBusConnection* const Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return Bus;
}

// Asks the copy that owns the name a question GApplication answers from its
// event loop (the bus's own Ping is answered by a thread even while that
// loop is stuck), within OwnerAnswerMs: GApplication would wait 25 s twice
// over and then run this copy beside a stuck one. Error stays unset when
// the copy answered.
void AskOwner(GDBusConnection* Bus, GError** Error)
{
  GVariant* Owner = g_dbus_connection_call_sync(
      Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", SessionBusName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, Error);
  if (!Owner)
    return;
  const gchar* Unique = nullptr;
  g_variant_get(Owner, "(&s)", &Unique);
  gchar* Path = g_strconcat("/", SessionBusName, nullptr);
  g_strdelimit(Path, ".", '/');
  GVariant* Answer = g_dbus_connection_call_sync(Bus, Unique, Path, "org.gtk.Actions", "DescribeAll", nullptr,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, OwnerAnswerMs, nullptr, Error);
  g_free(Path);
  g_variant_unref(Owner);
  if (Answer)
    g_variant_unref(Answer);
}

bool Register(GApplicationFlags Flags, GError** Error)
{
  if (Session)
    g_object_unref(Session);
  Session = g_application_new(SessionBusName, Flags);
  return g_application_register(Session, nullptr, Error);
}

} // namespace

TSessionClaim ClaimSession()
{
  GDBusConnection* Bus = SessionBus();
  TSessionStep Step = Bus ? TSessionStep::Claim : TSessionStep::RunAlone;
  GError* Error = nullptr;
  bool Registered = false;
  // Registering asks the owner again: one that has just left leaves the
  // name free for the next round.
  for (int Round = 0; Step == TSessionStep::Claim && !Registered; ++Round) {
    if (Round == Rounds) {
      Step = TSessionStep::OwnerSilent;
      break;
    }
    g_clear_error(&Error);
    AskOwner(Bus, &Error);
    Step = SessionStepAfter(Error);
    if (Step != TSessionStep::Claim)
      break;
    g_clear_error(&Error);
    Registered = Register(G_APPLICATION_DEFAULT_FLAGS, &Error);
    if (!Registered)
      Step = SessionStepAfter(Error);
  }
  if (Step == TSessionStep::OwnerSilent) {
    g_clear_error(&Error);
    return TSessionClaim::OwnerSilent;
  }
  if (Step == TSessionStep::RunAlone) {
    if (Error)
      g_printerr("tarvelin: the session bus cannot say whether a copy is already running (%s); "
                 "this one runs on its own\n",
                 Error->message);
    g_clear_error(&Error);
    Register(G_APPLICATION_NON_UNIQUE, nullptr);
    return TSessionClaim::RunHere;
  }
  if (!g_application_get_is_remote(Session))
    return TSessionClaim::RunHere;
  g_application_activate(Session);
  // The request is only queued; it must leave before this copy ends.
  if (GDBusConnection* Connection = g_application_get_dbus_connection(Session))
    g_dbus_connection_flush_sync(Connection, nullptr, nullptr);
  return TSessionClaim::ShownThere;
}

void OnShowRequest(TAction Action)
{
  ConnectAction(Session, "activate", std::move(Action));
}
