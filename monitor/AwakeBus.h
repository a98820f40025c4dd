#pragma once
#include "monitor/ScreenAwake.h"

#include <gio/gio.h>

#include <atomic>
#include <string>
#include <vector>

// The services on the program's own session-bus connection, so that its end
// ends every inhibit it holds. Each call waits 2 s at most, and ends at once
// when Stop is set (the way out); an Inhibit that runs out of time goes on,
// and its answer is read at a later check. The bus tells of owners that come
// and go through signals queued in a main context of this object's own, read
// at the next check: no call goes out for them.
class TSessionAwakeBus : public TAwakeBus {
public:
  static const int AnswerMs = 2000;

  explicit TSessionAwakeBus(GCancellable* Stop = nullptr) : Stop(Stop ? G_CANCELLABLE(g_object_ref(Stop)) : nullptr) {}
  TSessionAwakeBus(const TSessionAwakeBus&) = delete;
  TSessionAwakeBus& operator=(const TSessionAwakeBus&) = delete;
  ~TSessionAwakeBus() override;

  std::string Owner(const TAwakeService& Service) override;
  uint32_t Inhibit(const TAwakeService& Service, const std::string& Owner) override;
  void UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie) override;
  bool OwnersChanged() override;
  std::vector<TLateInhibit> LateInhibits() override;

private:
  struct TQuestion;
  // The session bus, watched from the first use on; throws without one.
  GDBusConnection* Connection();
  // A call and its reply, or the error thrown; nullptr for a remote error
  // named in NoneOn. Arguments is taken even when the call cannot be made.
  // With LateFor, an answer after the wait is an inhibit granted late.
  GVariant* Call(const char* Destination, const char* Path, const char* Interface, const char* Method,
                 GVariant* Arguments, const GVariantType* ReplyType, std::vector<const char*> NoneOn = {},
                 const TAwakeService* LateFor = nullptr);
  static void OnReply(GObject* Source, GAsyncResult* Result, gpointer Question);
  static void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                             gpointer Self);
  GDBusConnection* Bus = nullptr;
  std::string NoBus; // why there is none, once asked
  GMainContext* Signals = nullptr;
  GMainContext* Replies = nullptr;
  GCancellable* const Stop;
  guint Subscriptions[3] = {};
  std::atomic<bool> Changed{false};
  // Questions that ran out of time and whose answers are still to come.
  std::vector<TQuestion*> Outstanding;
  std::vector<TLateInhibit> Late;
};
