/*
 * Cuts a command line into words without a shell, and looks a bare program name up in a PATH-style
 * list. Neither function keeps state: the splitter moves one index from left to right, and the
 * finder tries candidates in list order and returns the first that exists.
 */
#include "monitor/CommandLine.h"

#include <glib.h>

namespace {

bool IsSeparator(char C)
{
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsQuote(char C)
{
  return C == '"' || C == '\'';
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& CommandLine)
{
  std::vector<std::string> Words;
  size_t I = 0;
  const size_t N = CommandLine.size();
  while (I < N) {
    while (I < N && IsSeparator(CommandLine[I]))
      ++I;
    std::string Word;
    while (I < N && !IsSeparator(CommandLine[I])) {
      const char C = CommandLine[I];
      if (IsQuote(C)) {
        // The span runs to the next quote of the same kind, or to the end.
        const size_t Close = CommandLine.find(C, I + 1);
        // For a"b c"d the quote at 1 closes at 5, so End is 6 and the span goes in whole, its
        // blank included.
        const size_t End = Close == std::string::npos ? N : Close + 1;
        Word.append(CommandLine, I, End - I);
        I = End;
      } else {
        Word += C;
        ++I;
      }
    }
    if (Word.size() >= 2 && IsQuote(Word.front()) && Word.back() == Word.front())
      Word = Word.substr(1, Word.size() - 2);
    if (!Word.empty())
      Words.push_back(Word);
  }
  return Words;
}

std::string FindProgram(const std::string& Word, const std::string& Path)
{
  if (Word.empty())
    return "";
  if (Word.find('/') != std::string::npos)
    return g_file_test(Word.c_str(), G_FILE_TEST_EXISTS) ? Word : "";
  size_t Start = 0;
  // The last entry sets End to Path.size(), so Start becomes size + 1 and ends the loop.
  while (Start <= Path.size()) {
    size_t End = Path.find(':', Start);
    if (End == std::string::npos)
      End = Path.size();
    std::string Dir = Path.substr(Start, End - Start);
    // An empty or relative entry ("", ".", "bin") would search the working
    // directory or below it.
    if (g_path_is_absolute(Dir.c_str())) {
      // back() needs a non-empty string, which an absolute path is.
      if (Dir.back() != '/')
        Dir += '/';
      const std::string Candidate = Dir + Word;
      if (g_file_test(Candidate.c_str(), G_FILE_TEST_EXISTS))
        return Candidate;
    }
    Start = End + 1;
  }
  return "";
}
