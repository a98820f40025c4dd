#include "watchlist/ListText.h"

#include "text/TextLines.h"

std::vector<std::string> WatchListLines(const std::string& Text)
{
  // The same rule as for a command's output: a break at the very end adds
  // no empty line.
  return SplitLines(Text);
}

std::string ListLineAppendix(const std::string& Text, const std::string& Name)
{
  // A final CR gets an LF too: the two then make one CR LF break, and Name
  // still starts a line of its own, even when it is empty.
  const bool EndsWithBreak = !Text.empty() && Text.back() == '\n';
  if (Text.empty() || EndsWithBreak)
    return Name + "\n";
  return "\n" + Name + "\n";
}
