#include "rules/SessionStep.h"

#include <gio/gio.h>

TSessionStep SessionStepAfter(const GError* Error)
{
  if (!Error)
    return TSessionStep::Claim;
  // Gone or going: the name is free, or soon will be. The bus says NoReply
  // when the owner leaves without answering (and when it lets a question
  // go unanswered past the bus's own limit: asking again tells them apart).
  if (g_error_matches(Error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
      || g_error_matches(Error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
      || g_error_matches(Error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
    return TSessionStep::Claim;
  // Our own time limit, or the bus's.
  if (g_error_matches(Error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
      || g_error_matches(Error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
      || g_error_matches(Error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
    return TSessionStep::OwnerSilent;
  // The connection lost, a refusal, an owner that is no copy of ours: no
  // copy could reach this one either.
  return TSessionStep::RunAlone;
}
