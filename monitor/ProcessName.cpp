#include "monitor/ProcessName.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <locale.h>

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

// ps decodes names in the desktop's UTF-8 locale; C.UTF-8 decodes the same,
// whatever language the desktop speaks. Without it, the thread's own locale.
locale_t Utf8Locale()
{
  static const locale_t Utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t());
  return Utf8 ? Utf8 : LC_GLOBAL_LOCALE;
}

} // namespace

std::string PsShownName(const std::string& FileName)
{
  if (FileName.size() <= PsNameBytes)
    return FileName;
  // Decoded with the C library as ps decodes it, which is not quite GLib's
  // UTF-8: it takes a four-byte sequence beyond U+10FFFF for one character.
  const locale_t Before = uselocale(Utf8Locale());
  const char* Byte = FileName.data();
  const char* const End = Byte + PsNameBytes;
  std::mbstate_t State{};
  std::string Shown;
  while (Byte < End) {
    wchar_t Char = 0;
    size_t Length = std::mbrtowc(&Char, Byte, static_cast<size_t>(End - Byte), &State);
    if (Length == static_cast<size_t>(-1) || Length == static_cast<size_t>(-2)) {
      State = std::mbstate_t{};
      Shown += '?';
      ++Byte;
      continue;
    }
    Length = std::max<size_t>(Length, 1); // a NUL, which no file name holds
    if (std::iswprint(static_cast<wint_t>(Char)))
      Shown.append(Byte, Length);
    else
      Shown += '?';
    Byte += Length;
  }
  uselocale(Before);
  return Shown;
}
