/*
 * Runs SplitLines over a table of texts with their expected lines, covering the kinds of break,
 * empty lines and kept blanks.
 */
#include "text/TextLines.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitLines, BreaksAtLfCrAndCrLf)
{
  const struct {
    std::string Text;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      // LF then CR is two breaks with an empty line between.
      {"a\n\rb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\na", {"", "a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {" a \t\n \tb", {" a \t", " \tb"}},
  };
  // EXPECT_EQ goes on after a mismatch, so one run reports each failing text; the brackets make
  // blanks at its ends visible.
  for (const auto& Case : Cases)
    EXPECT_EQ(SplitLines(Case.Text), Case.Lines) << "text: [" << Case.Text << "]";
}

} // namespace
