// ExtractProcessName on any bytes, and on "ps -A" lines built from known parts.
#include "monitor/ProcessName.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool IsBlank(char C)
{
  return C == ' ' || C == '\t';
}

// Gives Least to Least + 8 blanks, each a space or a tab. A Least of 1 keeps two columns apart; 0
// lets the line start right with its first column.
std::string Blanks(FuzzedDataProvider& Data, size_t Least)
{
  std::string Run(Least + Data.ConsumeIntegralInRange<size_t>(0, 8), ' ');
  for (char& C : Run)
    if (Data.ConsumeBool())
      C = '\t';
  return Run;
}

// A column value: no blank inside, never empty.
std::string Column(FuzzedDataProvider& Data, const char* Fallback)
{
  std::string Value;
  for (char C : Data.ConsumeRandomLengthString(16))
    if (!IsBlank(C))
      Value += C;
  // An empty column would let the blanks on its two sides run together and shift the name by one
  // column.
  return Value.empty() ? Fallback : Value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  const std::string Raw(reinterpret_cast<const char*>(Bytes), Size);
  const std::string FromRaw = ExtractProcessName(Raw);
  auto RawReport = [&] { return "line " + Visible(Raw) + "\nname " + Visible(FromRaw); };
  // The size test comes first, as it keeps the subtraction after it from wrapping below zero.
  Require(FromRaw.size() <= Raw.size() &&
              Raw.compare(Raw.size() - FromRaw.size(), std::string::npos, FromRaw) == 0,
          "the name is the end of the line", RawReport);
  Require(FromRaw.empty() || !IsBlank(FromRaw.front()), "a name never starts with a blank", RawReport);

  FuzzedDataProvider Data(Bytes, Size);
  std::string Line = Blanks(Data, 0);
  Line += Column(Data, "1") + Blanks(Data, 1);
  Line += Column(Data, "?") + Blanks(Data, 1);
  Line += Column(Data, "00:00:00") + Blanks(Data, 1);
  std::string Name = Data.ConsumeRemainingBytesAsString();
  // Leading blanks would belong to the gap before the name, so the expected name starts after
  // them; blanks inside it and at its end must come back.
  while (!Name.empty() && IsBlank(Name.front()))
    Name.erase(0, 1);
  Line += Name;
  const std::string Got = ExtractProcessName(Line);
  Require(Got == Name, "the name of a built line comes back whole",
          [&] { return "line " + Visible(Line) + "\nname " + Visible(Got) + "\nexpected " + Visible(Name); });
  return 0;
}
