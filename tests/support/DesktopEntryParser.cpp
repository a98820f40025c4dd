/*
 * Turns desktop entry text into an argv in three passes, each undoing one layer of the format.
 * ParseDesktopGroups cuts the text into groups of raw key and value pairs, UnescapeDesktopString
 * decodes one value, and SplitExecArguments undoes the quoting and the doubled percent.
 * ParseDesktopExec runs them in that order, since the quoting can only be read once the string
 * escapes are gone. No state is kept between calls, and a refusal in any pass ends the whole
 * parse.
 */
#include "tests/support/DesktopEntryParser.h"

#include <string_view>

namespace {

// string_view so that a NUL byte is never taken for one of the set.
bool IsOneOf(char C, std::string_view Set)
{
  return Set.find(C) != std::string_view::npos;
}

bool IsBlank(char C)
{
  return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view Text)
{
  while (!Text.empty() && IsBlank(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back()))
    Text.remove_suffix(1);
  return Text;
}

bool IsKeyChar(char C)
{
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-';
}

bool IsValidKey(std::string_view Key)
{
  size_t I = 0;
  while (I < Key.size() && IsKeyChar(Key[I]))
    ++I;
  if (I == 0)
    return false;
  if (I == Key.size())
    return true;
  // Name[locale]: lang_COUNTRY.ENCODING@MODIFIER.
  if (Key[I] != '[' || Key.back() != ']' || Key.size() - I < 3)
    return false;
  for (size_t J = I + 1; J + 1 < Key.size(); ++J)
    if (!IsKeyChar(Key[J]) && !IsOneOf(Key[J], "_.@"))
      return false;
  return true;
}

bool IsValidGroupName(std::string_view Name)
{
  if (Name.empty())
    return false;
  for (char C : Name)
    if (C == '[' || C == ']' || static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
      return false;
  return true;
}

// Characters that may not stand in an unquoted Exec argument (the blank,
// which separates arguments, aside).
constexpr std::string_view ExecReserved = "\t\n\"'\\><~|&;$*?#()`";

} // namespace

std::optional<std::vector<TDesktopGroup>> ParseDesktopGroups(const std::string& Text)
{
  std::vector<TDesktopGroup> Groups;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos)
      End = Text.size();
    const std::string_view Line(Text.data() + Start, End - Start);
    // Steps over the newline. For a last line without one this is Text.size() + 1, which ends the
    // loop as well.
    Start = End + 1;

    // Empty lines leave here, so front() and back() below have a character to read.
    if (TrimBlanks(Line).empty() || Line.front() == '#')
      continue;
    if (Line.front() == '[') {
      if (Line.back() != ']')
        return std::nullopt;
      // A lone "[" has failed the test for "]" already, so the length is at least 2 and the
      // subtraction cannot wrap.
      const std::string_view Name = Line.substr(1, Line.size() - 2);
      if (!IsValidGroupName(Name))
        return std::nullopt;
      for (const TDesktopGroup& Group : Groups)
        if (Group.Name == Name)
          return std::nullopt;
      Groups.push_back({std::string(Name), {}});
      continue;
    }
    // The first "=" divides the line and later ones stay in the value: "Exec=env A=1" gives "env
    // A=1".
    const size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos || Groups.empty())
      return std::nullopt;
    const std::string_view Key = TrimBlanks(Line.substr(0, Equals));
    std::string_view Value = Line.substr(Equals + 1);
    // Only leading blanks go; trailing ones are kept as part of the value.
    while (!Value.empty() && IsBlank(Value.front()))
      Value.remove_prefix(1);
    if (!IsValidKey(Key))
      return std::nullopt;
    auto& Entries = Groups.back().Entries;
    for (const auto& Entry : Entries)
      if (Entry.first == Key)
        return std::nullopt;
    Entries.emplace_back(std::string(Key), std::string(Value));
  }
  return Groups;
}

std::optional<std::string> UnescapeDesktopString(const std::string& Value)
{
  std::string Plain;
  for (size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] != '\\') {
      Plain += Value[I];
      continue;
    }
    if (++I == Value.size())
      return std::nullopt;
    switch (Value[I]) {
    case 's': Plain += ' '; break;
    case 'n': Plain += '\n'; break;
    case 't': Plain += '\t'; break;
    case 'r': Plain += '\r'; break;
    case '\\': Plain += '\\'; break;
    default: return std::nullopt;
    }
  }
  return Plain;
}

std::optional<std::vector<std::string>> SplitExecArguments(const std::string& Exec)
{
  std::vector<std::string> Arguments;
  size_t I = 0;
  const size_t N = Exec.size();
  for (;;) {
    while (I < N && Exec[I] == ' ')
      ++I;
    if (I == N)
      break;
    std::string Argument;
    // An opening quote makes an argument even with nothing inside, so a pair of quotes alone
    // yields an empty string.
    if (Exec[I] == '"') {
      ++I;
      bool Closed = false;
      while (I < N) {
        const char C = Exec[I++];
        if (C == '"') {
          Closed = true;
          break;
        }
        if (C == '\\') {
          if (I == N || !IsOneOf(Exec[I], "\"`$\\"))
            return std::nullopt;
          Argument += Exec[I++];
        } else if (C == '`' || C == '$') {
          return std::nullopt; // must have been escaped
        } else {
          Argument += C;
        }
      }
      // Quoting covers a whole argument, never a part of one.
      if (!Closed || (I < N && Exec[I] != ' '))
        return std::nullopt;
    } else {
      for (; I < N && Exec[I] != ' '; ++I) {
        if (IsOneOf(Exec[I], ExecReserved))
          return std::nullopt;
        Argument += Exec[I];
      }
    }
    std::string Plain;
    for (size_t J = 0; J < Argument.size(); ++J) {
      // On "%%" the ++J moves to the second percent, which is the one copied: "5%%" becomes "5%".
      // This runs after the quotes are gone, so quoted and plain arguments follow the same rule.
      if (Argument[J] == '%' && (J + 1 == Argument.size() || Argument[++J] != '%'))
        return std::nullopt; // a field code: not ours to expand
      Plain += Argument[J];
    }
    Arguments.push_back(Plain);
  }
  return Arguments;
}

std::optional<std::vector<std::string>> ParseDesktopExec(const std::string& EntryText)
{
  const auto Groups = ParseDesktopGroups(EntryText);
  if (!Groups || Groups->empty() || Groups->front().Name != "Desktop Entry")
    return std::nullopt;
  for (const auto& [Key, Value] : Groups->front().Entries) {
    if (Key != "Exec")
      continue;
    // A backslash within quotes is escaped twice in the file: "a\\\\b" is unescaped to "a\\b"
    // here, and the split then gives a\b.
    const auto Exec = UnescapeDesktopString(Value);
    if (!Exec)
      return std::nullopt;
    return SplitExecArguments(*Exec);
  }
  return std::nullopt;
}
