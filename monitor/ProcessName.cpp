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

namespace {

// What newer ps takes for no character, though the C library decodes it.
bool NoCharacterToNewerPs(wchar_t Char)
{
  const auto Code = static_cast<unsigned long>(Char);
  return (Code >= 0x80 && Code <= 0x9f)         // C1 controls
         || (Code >= 0xe000 && Code <= 0xf8ff)  // private use
         || (Code >= 0xf0000 && Code <= 0xffffd) || (Code >= 0x100000 && Code <= 0x10fffd)
         || Code > 0x10ffff;
}

} // namespace

std::vector<std::string> PsShownNames(const std::string& FileName)
{
  if (FileName.size() <= PsNameBytes)
    return {FileName};
  // Decoded with the C library as ps decodes it, which is not quite GLib's
  // UTF-8: it takes a four-byte sequence beyond U+10FFFF for one character.
  const locale_t Before = uselocale(Utf8Locale());
  const char* Byte = FileName.data();
  const char* const End = Byte + PsNameBytes;
  std::mbstate_t State{};
  std::string Older, Newer;
  while (Byte < End) {
    wchar_t Char = 0;
    size_t Length = std::mbrtowc(&Char, Byte, static_cast<size_t>(End - Byte), &State);
    if (Length == static_cast<size_t>(-1) || Length == static_cast<size_t>(-2)) {
      State = std::mbstate_t{};
      Older += '?';
      Newer += '?';
      ++Byte;
      continue;
    }
    Length = std::max<size_t>(Length, 1); // a NUL, which no file name holds
    if (std::iswprint(static_cast<wint_t>(Char)))
      Older.append(Byte, Length);
    else
      Older += '?';
    if (NoCharacterToNewerPs(Char))
      Newer.append(Length, '?');
    else if (std::iswprint(static_cast<wint_t>(Char)))
      Newer.append(Byte, Length);
    else
      Newer += '?';
    Byte += Length;
  }
  uselocale(Before);
  if (Newer == Older)
    return {Older};
  return {Older, Newer};
}
