/*
 * Puts a time stamp before a log message; LogLineNow reads the clock and leaves the layout to
 * FormatLogLine, which can thus be tested with fixed times.
 */
#include "rules/LogLine.h"

#include <glib.h>

#include <cstdio>

std::string FormatLogLine(int Hour, int Minute, int Second, const std::string& Message)
{
  // Two-digit parts need 10 characters and the terminator; snprintf would cut a longer stamp to
  // fit.
  char Stamp[16];
  std::snprintf(Stamp, sizeof Stamp, "%02d:%02d:%02d: ", Hour, Minute, Second);
  return Stamp + Message;
}

std::string LogLineNow(const std::string& Message)
{
  // Read once, so that hour, minute and second belong to the same instant.
  GDateTime* Now = g_date_time_new_now_local();
  const std::string Line = FormatLogLine(g_date_time_get_hour(Now), g_date_time_get_minute(Now),
                                         g_date_time_get_second(Now), Message);
  g_date_time_unref(Now);
  return Line;
}
