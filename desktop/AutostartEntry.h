#pragma once
#include <string>
#include <utility>
#include <vector>

std::string AutostartEntryPath(const std::string& HomeDir);

// One argument of an Exec key: unchanged when it needs no quoting, else
// wrapped in double quotes with ", `, $ and \ escaped; a % always doubled.
std::string QuoteExecArgument(const std::string& Argument);

// A value as a desktop file's string type stores it (\\, \n, \t, \r).
std::string EscapeDesktopValue(const std::string& Value);

// A desktop entry's text, laid out by GKeyFile: its one group with Keys in
// order, each value stored as the string type stores it.
std::string DesktopEntryText(const std::vector<std::pair<std::string, std::string>>& Keys);

// The six lines of the entry that starts the program at login.
std::string AutostartEntryText(const std::string& ProgramDir);

// Creates Path with Text, making its folder (and the .config above it) when
// missing. Throws "Unable to create folder ..." saying why when the folder
// cannot be made, "Access denied" when the entry cannot be written and
// "File not found" when something else stands in its way.
void WriteAutostartEntry(const std::string& Path, const std::string& Text);
