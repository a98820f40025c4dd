#include "monitor/BusProbe.h"

#include <gio/gio.h>

#include <vector>

namespace {

std::vector<std::string> Split(const std::string& Text, char Separator)
{
  std::vector<std::string> Parts;
  gchar** Split = g_strsplit(Text.c_str(), std::string(1, Separator).c_str(), -1);
  for (gchar** Part = Split; *Part; ++Part)
    Parts.emplace_back(*Part);
  g_strfreev(Split);
  return Parts;
}

// Each of the address's entries reaches a listening socket; none starts a
// program.
bool Reachable(const std::string& Address)
{
  if (Address.empty())
    return false;
  for (const std::string& Entry : Split(Address, ';'))
    if (!g_str_has_prefix(Entry.c_str(), "unix:") && !g_str_has_prefix(Entry.c_str(), "tcp:")
        && !g_str_has_prefix(Entry.c_str(), "nonce-tcp:"))
      return false;
  return true;
}

// The guid the address names, "" for none.
std::string NamedGuid(const std::string& Address)
{
  for (const std::string& Entry : Split(Address, ';')) {
    const size_t Colon = Entry.find(':');
    for (const std::string& Pair : Split(Entry.substr(Colon + 1), ','))
      if (g_str_has_prefix(Pair.c_str(), "guid="))
        return Pair.substr(5);
  }
  return "";
}

struct TPending {
  GDBusConnection* Connection = nullptr;
  GError* Error = nullptr;
  bool Done = false;
};

void OnConnected(GObject*, GAsyncResult* Result, gpointer Data)
{
  TPending* Pending = static_cast<TPending*>(Data);
  Pending->Connection = g_dbus_connection_new_for_address_finish(Result, &Pending->Error);
  Pending->Done = true;
}

gboolean OnLimit(gpointer Cancel)
{
  g_cancellable_cancel(static_cast<GCancellable*>(Cancel));
  return G_SOURCE_REMOVE;
}

} // namespace

TBusState SessionBusState(const std::string& Address, int LimitMs)
{
  if (!Reachable(Address))
    return TBusState::Unknown;
  // The answer comes to a context of the probe's own, waited on here
  // together with the limit: no other event is handled meanwhile.
  GMainContext* Context = g_main_context_new();
  g_main_context_push_thread_default(Context);
  GCancellable* Cancel = g_cancellable_new();
  GSource* Limit = g_timeout_source_new(static_cast<guint>(LimitMs));
  g_source_set_callback(Limit, OnLimit, Cancel, nullptr);
  g_source_attach(Limit, Context);
  TPending Pending;
  g_dbus_connection_new_for_address(
      Address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, Cancel, OnConnected, &Pending);
  while (!Pending.Done)
    g_main_context_iteration(Context, TRUE);
  g_source_destroy(Limit);
  g_source_unref(Limit);
  TBusState State = TBusState::Unknown;
  if (Pending.Connection) {
    const std::string Named = NamedGuid(Address);
    State = Named.empty() || Named == g_dbus_connection_get_guid(Pending.Connection) ? TBusState::Running
                                                                                      : TBusState::Ended;
    g_dbus_connection_close_sync(Pending.Connection, nullptr, nullptr);
    g_object_unref(Pending.Connection);
  } else if (g_error_matches(Pending.Error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)
             || g_error_matches(Pending.Error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)
             || g_error_matches(Pending.Error, G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY)) {
    // Nothing listens there any more: the bus is gone, and its session too.
    State = TBusState::Ended;
  }
  g_clear_error(&Pending.Error);
  g_object_unref(Cancel);
  // Whatever the connection left queued here goes with the context.
  while (g_main_context_iteration(Context, FALSE)) {
  }
  g_main_context_pop_thread_default(Context);
  g_main_context_unref(Context);
  return State;
}
