#include "watchlist/ListText.h"

#include <gtest/gtest.h>

namespace {

// The watch list's lines follow the line splitting rule (its table is in
// text/TextLinesTest.cpp); here they are read back after each append.
TEST(ListLineAppendix, LeavesTheTextEndingWithABreak)
{
  const struct {
    std::string Text;
    std::string After;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", "game\n", {"game"}},
      {"a", "a\ngame\n", {"a", "game"}},
      {"a\n", "a\ngame\n", {"a", "game"}},
      {"a\n\n", "a\n\ngame\n", {"a", "", "game"}},
      {"\n", "\ngame\n", {"", "game"}},
      {"game\n", "game\ngame\n", {"game", "game"}},
      {"a\r", "a\r\ngame\n", {"a", "game"}},
      {"steam \r\n Steam", "steam \r\n Steam\ngame\n", {"steam ", " Steam", "game"}},
  };
  for (const auto& Case : Cases) {
    const std::string After = Case.Text + ListLineAppendix(Case.Text, "game");
    EXPECT_EQ(After, Case.After) << "text: [" << Case.Text << "]";
    EXPECT_EQ(WatchListLines(After), Case.Lines) << "text: [" << Case.Text << "]";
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
