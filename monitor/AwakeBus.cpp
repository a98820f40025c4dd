#include "monitor/AwakeBus.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

gboolean OnStop(GCancellable*, gpointer Cancel)
{
  g_cancellable_cancel(static_cast<GCancellable*>(Cancel));
  return G_SOURCE_REMOVE;
}

gboolean OnLimit(gpointer Reached)
{
  *static_cast<bool*>(Reached) = true;
  return G_SOURCE_REMOVE;
}

// FALSE means no blocking: it dispatches what is ready and returns once nothing is left.
void Drain(GMainContext* Context)
{
  while (g_main_context_iteration(Context, FALSE)) {
  }
}

} // namespace

// One call under way: waited on by Call until its answer or the limit, and
// after the limit kept in Outstanding until its answer comes.
struct TSessionAwakeBus::TQuestion {
  TSessionAwakeBus* Bus;           // nullptr once the bus object is going
  const TAwakeService* LateFor;    // its late answer is a cookie; nullptr: dropped
  std::string Destination;
  GCancellable* Cancel = g_cancellable_new();
  GVariant* Reply = nullptr;
  GError* Error = nullptr;
  bool Done = false;
  bool Waited = true;              // Call is still waiting for it

  TQuestion(TSessionAwakeBus* Bus, const TAwakeService* LateFor, const char* Destination)
      : Bus(Bus), LateFor(LateFor), Destination(Destination)
  {
  }
  TQuestion(const TQuestion&) = delete;
  TQuestion& operator=(const TQuestion&) = delete;
  ~TQuestion()
  {
    g_object_unref(Cancel);
    if (Reply)
      g_variant_unref(Reply);
    g_clear_error(&Error);
  }
};

void TSessionAwakeBus::OnReply(GObject* Source, GAsyncResult* Result, gpointer Data)
{
  TQuestion* Question = static_cast<TQuestion*>(Data);
  Question->Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(Source), Result, &Question->Error);
  Question->Done = true;
  if (Question->Waited)
    return;
  if (TSessionAwakeBus* Bus = Question->Bus) {
    auto& Outstanding = Bus->Outstanding;
    Outstanding.erase(std::remove(Outstanding.begin(), Outstanding.end(), Question), Outstanding.end());
    if (Question->LateFor && Question->Reply) {
      guint32 Cookie = 0;
      g_variant_get(Question->Reply, "(u)", &Cookie);
      try {
        Bus->Late.push_back({Question->LateFor, Question->Destination, Cookie});
      } catch (...) {
        // Out of memory: the end of the connection ends it.
      }
    }
  }
  delete Question;
}

TSessionAwakeBus::~TSessionAwakeBus()
{
  // Their answers are no one's now: ended, and freed as the replies drain.
  for (TQuestion* Question : Outstanding) {
    Question->Bus = nullptr;
    g_cancellable_cancel(Question->Cancel);
  }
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
  // GDBus delivers a signal to the context that was thread-default when it was subscribed, so
  // without this push the signals would go to the caller's context and Drain would miss them.
  g_main_context_push_thread_default(Signals);
  // The service name filters on the signal's first argument, so each subscription hears of one
  // name. AwakeServices needs at least as many entries as Subscriptions.
  for (size_t I = 0; I < G_N_ELEMENTS(Subscriptions); ++I)
    Subscriptions[I] = g_dbus_connection_signal_subscribe(
        Bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        AwakeServices[I].Name, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged, this, nullptr);
  g_main_context_pop_thread_default(Signals);
  return Bus;
}

GVariant* TSessionAwakeBus::Call(const char* Destination, const char* Path, const char* Interface,
                                 const char* Method, GVariant* Arguments, const GVariantType* ReplyType,
                                 std::vector<const char*> NoneOn, const TAwakeService* LateFor)
{
  // Ours from here, so that it goes whatever happens next.
  std::unique_ptr<GVariant, decltype(&g_variant_unref)> Taken(Arguments ? g_variant_ref_sink(Arguments) : nullptr,
                                                                g_variant_unref);
  GDBusConnection* Connection = this->Connection();
  std::unique_ptr<TQuestion> Question = std::make_unique<TQuestion>(this, LateFor, Destination);
  // The reply comes to a context of this object's own, waited on here
  // together with the limit and the stop. GDBus never gives up on an
  // Inhibit: its answer, however late, is a cookie to give back.
  g_main_context_push_thread_default(Replies);
  g_dbus_connection_call(Connection, Destination, Path, Interface, Method, Taken.get(), ReplyType,
                         G_DBUS_CALL_FLAGS_NONE, LateFor ? G_MAXINT : 2 * AnswerMs, Question->Cancel, OnReply,
                         Question.get());
  bool Reached = false;
  GSource* Limit = g_timeout_source_new(AnswerMs);
  g_source_set_callback(Limit, OnLimit, &Reached, nullptr);
  g_source_attach(Limit, Replies);
  GSource* Stopped = nullptr;
  if (Stop) {
    Stopped = g_cancellable_source_new(Stop);
    g_source_set_callback(Stopped, G_SOURCE_FUNC(OnStop), Question->Cancel, nullptr);
    g_source_attach(Stopped, Replies);
  }
  while (!Question->Done && !Reached)
    g_main_context_iteration(Replies, TRUE);
  g_source_destroy(Limit);
  g_source_unref(Limit);
  if (Stopped) {
    g_source_destroy(Stopped);
    g_source_unref(Stopped);
  }
  g_main_context_pop_thread_default(Replies);
  if (!Question->Done) {
    // Its answer frees it.
    TQuestion* Left = Question.release();
    Left->Waited = false;
    try {
      Outstanding.push_back(Left);
    } catch (...) {
      Left->Bus = nullptr;
      throw;
    }
    throw std::runtime_error("no answer within " + std::to_string(AnswerMs / 1000) + " s");
  }
  if (Question->Reply)
    return std::exchange(Question->Reply, nullptr);
  const std::string Message = Question->Error ? Question->Error->message : "no answer";
  gchar* Name = Question->Error ? g_dbus_error_get_remote_error(Question->Error) : nullptr;
  bool None = false;
  for (const char* Quiet : NoneOn)
    None = None || g_strcmp0(Name, Quiet) == 0;
  g_free(Name);
  if (None)
    return nullptr;
  throw std::runtime_error(Message);
}

void TSessionAwakeBus::OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant*, gpointer Self)
{
  static_cast<TSessionAwakeBus*>(Self)->Changed = true;
}

std::vector<TLateInhibit> TSessionAwakeBus::LateInhibits()
{
  if (Replies)
    Drain(Replies);
  return std::exchange(Late, {});
}

bool TSessionAwakeBus::OwnersChanged()
{
  if (Signals)
    Drain(Signals);
  // Reads and clears in one step: several changes since the last check count as one, and before
  // the first connection the answer is false.
  return Changed.exchange(false);
}

std::string TSessionAwakeBus::Owner(const TAwakeService& Service)
{
  GVariant* Reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         g_variant_new("(s)", Service.Name), G_VARIANT_TYPE("(s)"),
                         {"org.freedesktop.DBus.Error.NameHasNoOwner"});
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
                         g_variant_new("(ss)", AwakeApplication, AwakeReason), G_VARIANT_TYPE("(u)"), {}, &Service);
  guint32 Cookie = 0;
  g_variant_get(Reply, "(u)", &Cookie);
  g_variant_unref(Reply);
  return Cookie;
}

void TSessionAwakeBus::UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie)
{
  // A holder that has left the bus took its inhibits along.
  GVariant* Reply = Call(Owner.c_str(), Service.Path, Service.Interface, "UnInhibit", g_variant_new("(u)", Cookie),
                         nullptr,
                         {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner"});
  if (Reply)
    g_variant_unref(Reply);
}
