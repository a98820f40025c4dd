// SplitCommandLine on any bytes, and on lines built from known words.
#include "monitor/CommandLine.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

#include <string_view>

namespace {

constexpr std::string_view Separators = " \t\r\n";

bool IsSeparator(char C)
{
  return Separators.find(C) != std::string_view::npos;
}

bool IsQuote(char C)
{
  return C == '"' || C == '\'';
}

// Adds no quoting, so the result splits back into the same words only if none holds a separator or
// a quote. CheckAnyBytes calls it just for lines without quotes.
std::string Join(const std::vector<std::string>& Words)
{
  std::string Line;
  for (const std::string& Word : Words)
    Line += (Line.empty() ? "" : " ") + Word;
  return Line;
}

// Works out from the line alone which bytes may end up in words and holds the result against that,
// without predicting which quotes are taken off.
void CheckAnyBytes(const std::string& Line)
{
  const std::vector<std::string> Words = SplitCommandLine(Line);
  auto Report = [&] { return "line " + Visible(Line) + "\nwords " + Visible(Words); };

  // Quote spans run from a quote to the next one of its kind, or to the
  // end. Separators inside them belong to words; the rest split words.
  std::string Kept, Quoted;
  // The quote that opened the current span, or 0 outside one. In a "b 'c" d the single quote opens
  // nothing, and the one separator counted as quoted is the blank after b.
  char Open = 0;
  for (char C : Line) {
    if (Open) {
      Open = C == Open ? 0 : Open;
      if (IsSeparator(C))
        Quoted += C;
    } else if (IsQuote(C)) {
      Open = C;
    } else if (IsSeparator(C)) {
      continue;
    }
    Kept += C;
  }
  std::string Joined, SeparatorsInWords;
  for (const std::string& Word : Words) {
    Require(!Word.empty(), "no word is empty", Report);
    Joined += Word;
    for (char C : Word)
      if (IsSeparator(C))
        SeparatorsInWords += C;
  }
  Require(SeparatorsInWords == Quoted, "the words hold exactly the separators that sat inside quotes",
          Report);
  // Besides those separators, only quote characters may go missing.
  size_t K = 0;
  // Walks both strings side by side and may skip only quotes. With Kept "ab"c and Joined abc, the
  // quotes at 0 and 3 are passed over and K ends at 5.
  for (char C : Joined) {
    while (K < Kept.size() && Kept[K] != C && IsQuote(Kept[K]))
      ++K;
    Require(K < Kept.size() && Kept[K] == C, "words hold the line's bytes in order", Report);
    ++K;
  }
  for (; K < Kept.size(); ++K)
    Require(IsQuote(Kept[K]), "words hold the line's bytes in order", Report);

  if (Line.find_first_of("\"'") == std::string::npos) {
    // A run starts at a byte that is no separator and is either first or follows one, so " a  bc"
    // counts 2.
    size_t Runs = 0;
    for (size_t I = 0; I < Line.size(); ++I)
      Runs += !IsSeparator(Line[I]) && (I == 0 || IsSeparator(Line[I - 1]));
    Require(Words.size() == Runs, "without quotes each run between separators is a word", Report);
    Require(SplitCommandLine(Join(Words)) == Words, "without quotes splitting is stable", Report);
  }
}

// A word made of segments: plain bytes, or a quoted span.
std::string Segment(FuzzedDataProvider& Data, int Kind)
{
  std::string Bytes = Data.ConsumeRandomLengthString(12);
  std::string Kept;
  // Kind 0 is plain, 1 is double-quoted and 2 single-quoted. A quoted span may hold separators and
  // the other quote, but not its own.
  const char Quote = Kind == 1 ? '"' : '\'';
  for (char C : Bytes)
    if (Kind == 0 ? !IsSeparator(C) && !IsQuote(C) : C != Quote)
      Kept += C;
  // A plain segment must not be empty, so x takes its place; a quoted one may be, as "" or ''.
  if (Kind == 0)
    return Kept.empty() ? "x" : Kept;
  return Quote + Kept + Quote;
}

void CheckBuiltLine(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  std::string Line;
  std::vector<std::string> Expected;
  // Least is 1 between words, which keeps neighbours apart, and 0 at the ends of the line.
  auto AddSeparators = [&](size_t Least) {
    const size_t Count = Least + Data.ConsumeIntegralInRange<size_t>(0, 2);
    for (size_t I = 0; I < Count; ++I)
      Line += Separators[Data.ConsumeIntegralInRange<size_t>(0, Separators.size() - 1)];
  };
  AddSeparators(0);
  const size_t WordCount = Data.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t W = 0; W < WordCount && Data.remaining_bytes() > 0; ++W) {
    if (W > 0)
      AddSeparators(1);
    const size_t SegmentCount = Data.ConsumeIntegralInRange<size_t>(1, 3);
    std::string Word;
    for (size_t S = 0; S < SegmentCount; ++S)
      Word += Segment(Data, Data.ConsumeIntegralInRange<int>(0, 2));
    // Without the x, "a" followed by "b" would give "a""b", which starts and ends with the same
    // quote like a single wrapped word.
    if (SegmentCount > 1 && IsQuote(Word.front()) && Word.back() == Word.front())
      Word += 'x'; // a pair around several spans is not a word wrapped whole
    Line += Word;
    // Only a word that is one quoted span loses its quotes: "a b" is expected as a b, while x"a b"
    // keeps them.
    if (SegmentCount == 1 && IsQuote(Word.front()))
      Word = Word.substr(1, Word.size() - 2);
    // A lone "" or '' stays in the line but is expected to give no word.
    if (!Word.empty())
      Expected.push_back(Word);
  }
  AddSeparators(0);
  const std::vector<std::string> Words = SplitCommandLine(Line);
  Require(Words == Expected, "a line built from words splits back into them", [&] {
    return "line " + Visible(Line) + "\nwords " + Visible(Words) + "\nexpected " + Visible(Expected);
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  CheckAnyBytes(std::string(reinterpret_cast<const char*>(Bytes), Size));
  CheckBuiltLine(Bytes, Size);
  return 0;
}
