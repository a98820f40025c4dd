// ListLineAppendix makes the picked name the last line of any list text.
#include "tests/fuzz/FuzzCheck.h"
#include "watchlist/ListText.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  FuzzedDataProvider Data(Bytes, Size);
  const std::string Text = Data.ConsumeRandomLengthString(256);
  // A list line cannot hold a break, so CR and LF are dropped. The name may end up empty and must
  // still come back as a line of its own.
  std::string Name;
  for (char C : Data.ConsumeRemainingBytesAsString())
    if (C != '\r' && C != '\n')
      Name += C;

  const std::string After = Text + ListLineAppendix(Text, Name);
  const std::vector<std::string> Lines = WatchListLines(After);
  auto Report = [&] {
    return "text " + Visible(Text) + "\nname " + Visible(Name) + "\nafter " + Visible(After) + "\nlines " +
           Visible(Lines);
  };
  Require(After.back() == '\n' || After.back() == '\r', "the new text ends with a line break", Report);
  Require(!Lines.empty() && Lines.back() == Name, "the name is the new last line", Report);
  // Built from the old text alone: for the text "a" and the name "b" the result must be two lines,
  // a and b, and not ab.
  std::vector<std::string> Expected = WatchListLines(Text);
  Expected.push_back(Name);
  Require(Lines == Expected, "the lines before it stay as they were", Report);
  return 0;
}
