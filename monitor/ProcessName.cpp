#include "monitor/ProcessName.h"

#include <glib.h>

std::string ExtractProcessName(const std::string& Line)
{
  size_t I = 0;
  const size_t N = Line.size();
  auto SkipBlanks = [&] {
    while (I < N && (Line[I] == ' ' || Line[I] == '\t'))
      ++I;
  };
  SkipBlanks();
  for (int Column = 0; Column < 3; ++Column) { // PID, TTY, TIME
    while (I < N && Line[I] != ' ' && Line[I] != '\t')
      ++I;
    SkipBlanks();
  }
  return Line.substr(I);
}

std::string PsShownName(const std::string& FileName)
{
  if (FileName.size() <= PsNameBytes)
    return FileName;
  const char* Byte = FileName.data();
  const char* const End = Byte + PsNameBytes;
  std::string Shown;
  while (Byte < End) {
    const gunichar Char = g_utf8_get_char_validated(Byte, End - Byte);
    if (Char == static_cast<gunichar>(-1) || Char == static_cast<gunichar>(-2)) {
      Shown += '?';
      ++Byte;
      continue;
    }
    const char* Next = g_utf8_next_char(Byte);
    if (g_unichar_iscntrl(Char))
      Shown += '?';
    else
      Shown.append(Byte, Next);
    Byte = Next;
  }
  return Shown;
}
