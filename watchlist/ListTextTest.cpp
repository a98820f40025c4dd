#include "watchlist/ListText.h"

#include <gtest/gtest.h>

namespace {

TEST(WatchListLines, ALastEmptyLineDoesNotCount)
{
  const struct {
    std::string Text;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"\na", {"", "a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"steam \n Steam", {"steam ", " Steam"}},
      {"a\r\nb\r\n", {"a", "b"}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(WatchListLines(Case.Text), Case.Lines) << "text: [" << Case.Text << "]";
}

TEST(ListLineAppendix, LeavesTheTextEndingWithABreak)
{
  const struct {
    std::string Text;
    std::string After;
  } Cases[] = {
      {"", "game\n"},
      {"a", "a\ngame\n"},
      {"a\n", "a\ngame\n"},
      {"a\n\n", "a\n\ngame\n"},
      {"game\n", "game\ngame\n"},
  };
  for (const auto& Case : Cases) {
    const std::string After = Case.Text + ListLineAppendix(Case.Text, "game");
    EXPECT_EQ(After, Case.After) << "text: [" << Case.Text << "]";
    EXPECT_EQ(WatchListLines(After).back(), "game");
  }
}

} // namespace
