/*
 * Checks that a log line is the zero-padded time, a colon, a blank and the message unchanged,
 * first for given times and then for the local clock.
 */
#include "shell/LogLine.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace {

TEST(LogLine, IsTimeColonBlankMessage)
{
  EXPECT_EQ(FormatLogLine(21, 7, 5, "Мониторинг запущен."), "21:07:05: Мониторинг запущен.");
  EXPECT_EQ(FormatLogLine(0, 0, 0, ""), "00:00:00: ");
  EXPECT_EQ(FormatLogLine(23, 59, 59, "a\tb  "), "23:59:59: a\tb  ");
}

TEST(LogLine, UsesTheLocalTimeOfDay)
{
  // The clock is read on both sides of the call, so a second that turns over in between still
  // matches one of the two stamps.
  GDateTime* Before = g_date_time_new_now_local();
  const std::string Line = LogLineNow("x");
  GDateTime* After = g_date_time_new_now_local();
  const std::string Stamp = Line.substr(0, 8);
  gchar* B = g_date_time_format(Before, "%H:%M:%S");
  gchar* A = g_date_time_format(After, "%H:%M:%S");
  EXPECT_TRUE(Stamp == B || Stamp == A) << Line;
  EXPECT_EQ(Line.substr(8), ": x");
  g_free(A);
  g_free(B);
  g_date_time_unref(Before);
  g_date_time_unref(After);
}

} // namespace
