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

namespace {

// ps prints a "?" for a character the C library's UTF-8 locale does not call
// printable: controls, the line and paragraph separators, and code points
// with no character assigned.
bool PsPrints(gunichar Char)
{
  switch (g_unichar_type(Char)) {
  case G_UNICODE_CONTROL:
  case G_UNICODE_LINE_SEPARATOR:
  case G_UNICODE_PARAGRAPH_SEPARATOR:
  case G_UNICODE_UNASSIGNED:
    return false;
  default:
    return true;
  }
}

} // namespace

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
    if (!PsPrints(Char))
      Shown += '?';
    else
      Shown.append(Byte, Next);
    Byte = Next;
  }
  return Shown;
}
