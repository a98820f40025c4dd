#pragma once
#include <string>
#include <vector>

// The process name of one "ps -A" line: everything after the PID, TTY and
// TIME columns, blanks and colons included ("kworker/0:1" stays whole).
std::string ExtractProcessName(const std::string& Line);

// ps shows no more than this many bytes of a process name: the kernel keeps
// no more.
constexpr size_t PsNameBytes = 15;

// The names ps -A may print for a process whose file name is FileName: a
// name of up to 15 bytes as it is; a longer one cut to its first 15 bytes,
// which ps, as in a UTF-8 locale, shows with a "?" for each byte that is no
// whole character (a letter cut in two gives two) and for each character
// the C library does not call printable (controls, line and paragraph
// separators, code points with no character). Newer ps takes C1 controls,
// private-use characters and sequences beyond U+10FFFF for no character, and
// shows a "?" for each of their bytes; releases between take some of those
// kinds so and not the others (Debian 13's ps, C1 controls alone). The names
// are every such rendering once, the older one first.
std::vector<std::string> PsShownNames(const std::string& FileName);
