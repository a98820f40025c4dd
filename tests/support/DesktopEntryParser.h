#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A reader of desktop entry files written apart from the program's writer and
// from GLib, so tests hold our escaping against the format's rules rather than
// against the code that produced it. Anything the rules do not allow reads as
// std::nullopt.

struct TDesktopGroup {
  std::string Name;
  // Keys in file order, values raw (still escaped).
  std::vector<std::pair<std::string, std::string>> Entries;
};

// The groups of a file: blank lines and "#" comments skipped, "[Group]"
// headers, "Key=Value" entries (blanks around "=" ignored). Refuses an entry
// before the first group, a line of no known form, a repeated group or key,
// and a key of other than letters, digits and "-" (a "[locale]" suffix aside).
std::optional<std::vector<TDesktopGroup>> ParseDesktopGroups(const std::string& Text);

// A value of the string type: \s \n \t \r and \\ decoded, any other escape
// or a lone final backslash refused.
std::optional<std::string> UnescapeDesktopString(const std::string& Value);

// The arguments of an (unescaped) Exec value: separated by blanks, each
// either plain (no reserved character) or quoted whole in "..." with ", `, $
// and \ escaped by a backslash; "%%" is a literal percent and any other
// field code is refused.
std::optional<std::vector<std::string>> SplitExecArguments(const std::string& Exec);

// The program and arguments a desktop would run from an entry: the Exec key
// of its leading "Desktop Entry" group, unescaped and split.
std::optional<std::vector<std::string>> ParseDesktopExec(const std::string& EntryText);
