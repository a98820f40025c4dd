/*
 * Scans once from break to break, copying out the text between them.
 */
#include "text/TextLines.h"

std::vector<std::string> SplitLines(const std::string& Text)
{
  std::vector<std::string> Lines;
  size_t Start = 0;
  const size_t N = Text.size();
  while (Start < N) {
    const size_t Break = Text.find_first_of("\r\n", Start);
    if (Break == std::string::npos) {
      Lines.push_back(Text.substr(Start));
      break;
    }
    Lines.push_back(Text.substr(Start, Break - Start));
    Start = Break + 1;
    // In "a\r\nb" Break is 1 and Start becomes 2, the LF, which is skipped so that the pair counts
    // once.
    if (Text[Break] == '\r' && Start < N && Text[Start] == '\n')
      ++Start;
  }
  return Lines;
}
