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

// Kinds of character that the C library decodes and that ps releases print
// apart, each on its own: older ps as it prints any character, newer ps as
// no character, a "?" for each byte. Debian 13's ps already does so for C1
// controls, and not yet for the others.
enum TPrintedApart { C1Control, PrivateUse, BeyondUnicode, KindsPrintedApart };

int PrintedApart(wchar_t Char)
{
  const auto Code = static_cast<unsigned long>(Char);
  if (Code >= 0x80 && Code <= 0x9f)
    return C1Control;
  if ((Code >= 0xe000 && Code <= 0xf8ff) || (Code >= 0xf0000 && Code <= 0xffffd)
      || (Code >= 0x100000 && Code <= 0x10fffd))
    return PrivateUse;
  if (Code > 0x10ffff)
    return BeyondUnicode;
  return -1;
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
  // One rendering for each choice of the kinds a ps prints the newer way.
  std::vector<std::string> Shown(1u << KindsPrintedApart);
  const auto Append = [&](const auto& Part) {
    for (unsigned Newer = 0; Newer < Shown.size(); ++Newer)
      Shown[Newer] += Part(Newer);
  };
  while (Byte < End) {
    wchar_t Char = 0;
    size_t Length = std::mbrtowc(&Char, Byte, static_cast<size_t>(End - Byte), &State);
    if (Length == static_cast<size_t>(-1) || Length == static_cast<size_t>(-2)) {
      State = std::mbstate_t{};
      Append([](unsigned) { return std::string("?"); });
      ++Byte;
      continue;
    }
    Length = std::max<size_t>(Length, 1); // a NUL, which no file name holds
    const int Kind = PrintedApart(Char);
    const std::string Printed = std::iswprint(static_cast<wint_t>(Char)) ? std::string(Byte, Length) : "?";
    Append([&](unsigned Newer) {
      return Kind >= 0 && (Newer & (1u << Kind)) ? std::string(Length, '?') : Printed;
    });
    Byte += Length;
  }
  uselocale(Before);
  // The older rendering first; each other one once.
  std::vector<std::string> Names;
  for (std::string& Name : Shown)
    if (std::find(Names.begin(), Names.end(), Name) == Names.end())
      Names.push_back(std::move(Name));
  return Names;
}
