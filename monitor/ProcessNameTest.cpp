#include "monitor/ProcessName.h"

#include "text/TextLines.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace {

TEST(ExtractProcessName, TakesTheWholeLastColumn)
{
  const struct {
    const char* Line;
    const char* Name;
  } Cases[] = {
      {"    771 ?        00:00:03 xfwm4", "xfwm4"},
      {"      1 ?        00:00:02 systemd", "systemd"},
      {"  23411 pts/0    00:00:00 ps", "ps"},
      {"     42 ?        00:00:00 kworker/0:1", "kworker/0:1"},
      {"     42 ?        00:00:00 kworker/u16:2-events_unbound", "kworker/u16:2-events_unbound"},
      {"   1234 ?        00:00:00 my game:x", "my game:x"},
      {"   1234 ?        00:00:00 Web Content", "Web Content"},
      {"   1234 ?        00:00:00 name:", "name:"},
      {"   1234 tty2     1-02:03:04 steam", "steam"},
      {"   1234 tty2   123-02:03:04 steam", "steam"},
      {"4194304 ?        00:00:00 sleep", "sleep"},
      {"   1234 ?        00:00:00 trailing  ", "trailing  "},
      {"   1234 ?        00:00:00 ", ""},
      {"   1234 ?", ""},
      {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ExtractProcessName(Case.Line), Case.Name) << "line: [" << Case.Line << "]";
}

TEST(ExtractProcessName, ReadsTheRealPsListing)
{
  // Every line of a real listing yields a non-empty name without the columns.
  gchar* Out = nullptr;
  ASSERT_TRUE(g_spawn_command_line_sync("ps -A", &Out, nullptr, nullptr, nullptr));
  const std::vector<std::string> Lines = SplitLines(Out);
  g_free(Out);
  ASSERT_GT(Lines.size(), 2u);
  EXPECT_EQ(ExtractProcessName(Lines[0]), "CMD");
  bool SawSelf = false;
  for (size_t I = 1; I < Lines.size(); ++I) {
    const std::string Name = ExtractProcessName(Lines[I]);
    EXPECT_FALSE(Name.empty()) << Lines[I];
    EXPECT_NE(Name.front(), ' ') << Lines[I];
    SawSelf = SawSelf || Name == "ps";
  }
  EXPECT_TRUE(SawSelf);
}

} // namespace
