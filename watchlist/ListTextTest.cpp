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
      {"a\r", "a\r\ngame\n"},
  };
  for (const auto& Case : Cases) {
    const std::string After = Case.Text + ListLineAppendix(Case.Text, "game");
    EXPECT_EQ(After, Case.After) << "text: [" << Case.Text << "]";
    EXPECT_EQ(WatchListLines(After).back(), "game");
  }
}

TEST(ListLineAppendix, AnEmptyNameAfterAFinalCarriageReturnBecomesTheLastLine)
{
  // The appended LF must not merge with the CR into one CR LF break.
  const std::string Text = "glxgears\r";
  const std::string After = Text + ListLineAppendix(Text, "");
  EXPECT_EQ(WatchListLines(After), (std::vector<std::string>{"glxgears", ""})) << After;
}

} // namespace
