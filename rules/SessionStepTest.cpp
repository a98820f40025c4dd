/*
 * Checks SessionStepAfter against a table of errors from the bus and from GLib, one row for each
 * way a question can end. Each row is turned into a real GError, or into none, and the resulting
 * step is compared.
 */
#include "rules/SessionStep.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

TEST(SessionStep, EachAnswerOfTheBusLeadsWhereItShould)
{
  // Domain 0: no error, the question was answered.
  struct TRow {
    const char* Name;
    // A GError is told by domain and code together, as the codes of different domains overlap; the
    // table's last row holds a D-Bus code under the G_IO_ERROR domain to prove that the code alone
    // decides nothing.
    GQuark Domain;
    int Code;
    TSessionStep Step;
  };
  const TRow Rows[] = {
      {"the owner answered", 0, 0, TSessionStep::Claim},
      {"no copy owns the name", G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, TSessionStep::Claim},
      {"the owner has just left", G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, TSessionStep::Claim},
      {"the owner left without answering", G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, TSessionStep::Claim},
      {"no answer within our limit", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, TSessionStep::OwnerSilent},
      {"no answer within the bus's limit", G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT, TSessionStep::OwnerSilent},
      {"the bus timed out", G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT, TSessionStep::OwnerSilent},
      {"the connection closed", G_IO_ERROR, G_IO_ERROR_CLOSED, TSessionStep::RunAlone},
      {"the bus disconnected us", G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED, TSessionStep::RunAlone},
      {"the bus refused the question", G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, TSessionStep::RunAlone},
      {"the owner is no copy of ours", G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, TSessionStep::RunAlone},
      {"an error the bus does not name", G_IO_ERROR, G_IO_ERROR_DBUS_ERROR, TSessionStep::RunAlone},
      {"the same code in another domain", G_IO_ERROR, G_DBUS_ERROR_NO_REPLY, TSessionStep::RunAlone},
  };
  for (const TRow& Row : Rows) {
    // No valid domain is 0, so 0 can mark the answered question, which passes nullptr on.
    GError* Error = Row.Domain ? g_error_new_literal(Row.Domain, Row.Code, "failed") : nullptr;
    EXPECT_EQ(SessionStepAfter(Error), Row.Step) << Row.Name;
    // Frees the error made for this row, and does nothing when Error is null.
    g_clear_error(&Error);
  }
}

} // namespace
