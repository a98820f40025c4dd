// SplitLines on any bytes.
#include "text/TextLines.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>

namespace {

std::string Terminated(const std::vector<std::string>& Lines, const std::string& Break)
{
  std::string Text;
  for (const std::string& Line : Lines)
    Text += Line + Break;
  return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  const std::string Text(reinterpret_cast<const char*>(Bytes), Size);
  const std::vector<std::string> Lines = SplitLines(Text);
  auto Report = [&] { return "text " + Visible(Text) + "\nlines " + Visible(Lines); };

  for (const std::string& Line : Lines)
    Require(Line.find_first_of("\r\n") == std::string::npos, "no line holds CR or LF", Report);

  // LF, CR and CR LF each make one break; a break at the very end closes
  // the last line instead of opening another.
  size_t Breaks = 0;
  std::string Kept;
  for (size_t I = 0; I < Size; ++I) {
    if (Text[I] == '\n' || Text[I] == '\r') {
      ++Breaks;
      if (Text[I] == '\r' && I + 1 < Size && Text[I + 1] == '\n')
        ++I;
    } else {
      Kept += Text[I];
    }
  }
  const bool OpenLastLine = Size > 0 && Text.back() != '\n' && Text.back() != '\r';
  Require(Lines.size() == Breaks + (OpenLastLine ? 1 : 0), "one line per break, plus an unclosed last line",
          Report);

  std::string Joined;
  for (const std::string& Line : Lines)
    Joined += Line;
  Require(Joined == Kept, "the lines hold every byte but the breaks, in order", Report);

  for (const std::string Break : {"\n", "\r\n", "\r"})
    Require(SplitLines(Terminated(Lines, Break)) == Lines, "lines written back with any break read the same",
            [&] { return Report() + "\nbreak " + Visible(Break); });

  // Joined without a final break, only a last empty line is lost.
  std::string Plain;
  for (size_t I = 0; I < Lines.size(); ++I)
    Plain += (I ? "\n" : "") + Lines[I];
  std::vector<std::string> Expected = Lines;
  if (!Expected.empty() && Expected.back().empty())
    Expected.pop_back();
  Require(SplitLines(Plain) == Expected, "lines joined by LF read the same", Report);
  return 0;
}
