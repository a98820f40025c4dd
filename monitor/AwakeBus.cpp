#include "monitor/AwakeBus.h"

#include <stdexcept>

namespace {

struct TPending {
  GVariant* Reply = nullptr;
  GError* Error = nullptr;
  bool Done = false;
};

void OnReply(GObject* Bus, GAsyncResult* Result, gpointer Data)
{
  TPending* Pending = static_cast<TPending*>(Data);
  Pending->Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(Bus), Result, &Pending->Error);
  Pending->Done = true;
}

void Drain(GMainContext* Context)
{
  while (g_main_context_iteration(Context, FALSE)) {
  }
}

} // namespace

TSessionAwakeBus::~TSessionAwakeBus()
{
  if (Bus) {
    for (guint Id : Subscriptions)
      if (Id)
        g_dbus_connection_signal_unsubscribe(Bus, Id);
    g_object_unref(Bus);
  }
  // What was queued for this object goes with it.
  for (GMainContext* Context : {Signals, Replies})
    if (Context) {
      Drain(Context);
      g_main_context_unref(Context);
    }
  if (Stop)
    g_object_unref(Stop);
}

GDBusConnection* TSessionAwakeBus::Connection()
{
  if (Bus)
    return Bus;
  // Asked once: without an address GLib may start dbus-launch, and a bus
  // it starts would outlive the program.
  if (!NoBus.empty())
    throw std::runtime_error(NoBus);
  GError* Error = nullptr;
  // The connection the program already has: its end ends the inhibits.
  GDBusConnection* Session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &Error);
  if (!Session) {
    NoBus = Error ? Error->message : "no session bus";
    g_clear_error(&Error);
    throw std::runtime_error(NoBus);
  }
  Bus = Session;
  Replies = g_main_context_new();
  // Subscribed before the first question: the bus takes the match first,
  // so no change after that answer goes unheard.
  Signals = g_main_context_new();
  g_main_context_push_thread_default(Signals);
  for (size_t I = 0; I < G_N_ELEMENTS(Subscriptions); ++I)
    Subscriptions[I] = g_dbus_connection_signal_subscribe(
        Bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        AwakeServices[I].Name, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged, this, nullptr);
  g_main_context_pop_thread_default(Signals);
  return Bus;
}

GVariant* TSessionAwakeBus::Call(const char* Destination, const char* Path, const char* Interface,
                                 const char* Method, GVariant* Arguments, const GVariantType* ReplyType,
                                 const char* NoneOn)
{
  GDBusConnection* Connection = this->Connection();
  TPending Pending;
  // The reply comes to a context of this object's own, waited on here; the
  // stop cancels the call from whatever thread.
  g_main_context_push_thread_default(Replies);
  g_dbus_connection_call(Connection, Destination, Path, Interface, Method, Arguments, ReplyType,
                         G_DBUS_CALL_FLAGS_NONE, AnswerMs, Stop, OnReply, &Pending);
  while (!Pending.Done)
    g_main_context_iteration(Replies, TRUE);
  g_main_context_pop_thread_default(Replies);
  if (Pending.Reply)
    return Pending.Reply;
  const std::string Message = Pending.Error ? Pending.Error->message : "no answer";
  gchar* Name = Pending.Error ? g_dbus_error_get_remote_error(Pending.Error) : nullptr;
  const bool None = NoneOn && g_strcmp0(Name, NoneOn) == 0;
  g_free(Name);
  g_clear_error(&Pending.Error);
  if (None)
    return nullptr;
  throw std::runtime_error(Message);
}

void TSessionAwakeBus::OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant*, gpointer Self)
{
  static_cast<TSessionAwakeBus*>(Self)->Changed = true;
}

bool TSessionAwakeBus::OwnersChanged()
{
  if (Signals)
    Drain(Signals);
  return Changed.exchange(false);
}

std::string TSessionAwakeBus::Owner(const TAwakeService& Service)
{
  GVariant* Reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         g_variant_new("(s)", Service.Name), G_VARIANT_TYPE("(s)"),
                         "org.freedesktop.DBus.Error.NameHasNoOwner");
  if (!Reply)
    return "";
  const gchar* Unique = nullptr;
  g_variant_get(Reply, "(&s)", &Unique);
  std::string Result = Unique;
  g_variant_unref(Reply);
  return Result;
}

uint32_t TSessionAwakeBus::Inhibit(const TAwakeService& Service, const std::string& Owner)
{
  GVariant* Reply = Call(Owner.c_str(), Service.Path, Service.Interface, "Inhibit",
                         g_variant_new("(ss)", AwakeApplication, AwakeReason), G_VARIANT_TYPE("(u)"));
  guint32 Cookie = 0;
  g_variant_get(Reply, "(u)", &Cookie);
  g_variant_unref(Reply);
  return Cookie;
}

void TSessionAwakeBus::UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie)
{
  g_variant_unref(
      Call(Owner.c_str(), Service.Path, Service.Interface, "UnInhibit", g_variant_new("(u)", Cookie), nullptr));
}
