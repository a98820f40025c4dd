#include "monitor/AwakeBus.h"

#include <stdexcept>

namespace {

// Takes the reply, or throws the error's text. The call comes first, so
// that Error is set when it is read.
GVariant* Answer(GVariant* Reply, GError* Error)
{
  if (Reply)
    return Reply;
  const std::string Message = Error ? Error->message : "no answer";
  g_clear_error(&Error);
  throw std::runtime_error(Message);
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
  if (Signals) {
    // What was queued for this object goes with it.
    while (g_main_context_iteration(Signals, FALSE)) {
    }
    g_main_context_unref(Signals);
  }
}

GDBusConnection* TSessionAwakeBus::Connection()
{
  if (Bus)
    return Bus;
  GError* Error = nullptr;
  // The connection the program already has: its end ends the inhibits.
  GDBusConnection* Session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &Error);
  if (!Session) {
    const std::string Message = Error ? Error->message : "no session bus";
    g_clear_error(&Error);
    throw std::runtime_error(Message);
  }
  Bus = Session;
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

void TSessionAwakeBus::OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant*, gpointer Self)
{
  static_cast<TSessionAwakeBus*>(Self)->Changed = true;
}

bool TSessionAwakeBus::OwnersChanged()
{
  if (Signals)
    while (g_main_context_iteration(Signals, FALSE)) {
    }
  return Changed.exchange(false);
}

std::string TSessionAwakeBus::Owner(const TAwakeService& Service)
{
  GError* Error = nullptr;
  GVariant* Reply = g_dbus_connection_call_sync(
      Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", Service.Name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, AnswerMs, nullptr, &Error);
  if (!Reply && g_dbus_error_is_remote_error(Error)) {
    gchar* Name = g_dbus_error_get_remote_error(Error);
    const bool Nobody = g_strcmp0(Name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
    g_free(Name);
    if (Nobody) {
      g_error_free(Error);
      return "";
    }
  }
  Reply = Answer(Reply, Error);
  const gchar* Unique = nullptr;
  g_variant_get(Reply, "(&s)", &Unique);
  std::string Result = Unique;
  g_variant_unref(Reply);
  return Result;
}

uint32_t TSessionAwakeBus::Inhibit(const TAwakeService& Service, const std::string& Owner)
{
  GError* Error = nullptr;
  GVariant* Reply = g_dbus_connection_call_sync(Connection(), Owner.c_str(), Service.Path, Service.Interface,
                                                "Inhibit", g_variant_new("(ss)", AwakeApplication, AwakeReason),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, AnswerMs, nullptr,
                                                &Error);
  Reply = Answer(Reply, Error);
  guint32 Cookie = 0;
  g_variant_get(Reply, "(u)", &Cookie);
  g_variant_unref(Reply);
  return Cookie;
}

void TSessionAwakeBus::UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie)
{
  GError* Error = nullptr;
  GVariant* Reply = g_dbus_connection_call_sync(Connection(), Owner.c_str(), Service.Path, Service.Interface,
                                                "UnInhibit", g_variant_new("(u)", Cookie), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, AnswerMs, nullptr, &Error);
  g_variant_unref(Answer(Reply, Error));
}
