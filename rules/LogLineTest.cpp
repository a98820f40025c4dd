#include "rules/LogLine.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

TEST(LogLine, IsTimeColonBlankMessage)
{
  EXPECT_EQ(FormatLogLine(21, 7, 5, "Мониторинг запущен."), "21:07:05: Мониторинг запущен.");
  EXPECT_EQ(FormatLogLine(0, 0, 0, ""), "00:00:00: ");
  EXPECT_EQ(FormatLogLine(23, 59, 59, "a\tb  "), "23:59:59: a\tb  ");
}

TEST(LogLine, UsesTheLocalTimeOfDay)
{
  // A zone of its own, five and a half hours east of UTC: on a machine kept
  // in UTC (as CI is) local time and UTC would look alike.
  const char* Saved = g_getenv("TZ");
  const std::string SavedZone = Saved ? Saved : "";
  g_setenv("TZ", "TST-05:30", TRUE);
  tzset();
  std::vector<std::string> Expected;
  for (gint64 Offset : {0, 1}) {
    const gint64 Local = g_get_real_time() / G_USEC_PER_SEC + 5 * 3600 + 30 * 60 + Offset;
    const gint64 Day = Local % 86400;
    Expected.push_back(FormatLogLine(static_cast<int>(Day / 3600), static_cast<int>(Day / 60 % 60),
                                     static_cast<int>(Day % 60), "x"));
  }
  const std::string Line = LogLineNow("x");
  if (Saved)
    g_setenv("TZ", SavedZone.c_str(), TRUE);
  else
    g_unsetenv("TZ");
  tzset();
  EXPECT_TRUE(Line == Expected[0] || Line == Expected[1]) << Line << " / " << Expected[0];
}

} // namespace
