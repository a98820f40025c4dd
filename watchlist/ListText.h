#pragma once
#include <string>
#include <vector>

// How much of a list line the editor shows: no file name is longer (255
// bytes, NAME_MAX), and ps shows 15 bytes of one. The rest of a longer line
// stays in the list and is saved with it.
constexpr int ShownListLineCharacters = 255;

// The watch list's lines: the text's lines without their breaks, where a last
// empty line does not count but an empty line elsewhere does.
std::vector<std::string> WatchListLines(const std::string& Text);

// What to add at the end of Text so that Name becomes its new last line; the
// text always ends with a line break afterwards.
std::string ListLineAppendix(const std::string& Text, const std::string& Name);
