#pragma once
#include <string>
#include <vector>

// The watch list's lines: the text's lines without their breaks, where a last
// empty line does not count but an empty line elsewhere does.
std::vector<std::string> WatchListLines(const std::string& Text);

// What to add at the end of Text so that Name becomes its new last line; the
// text always ends with a line break afterwards.
std::string ListLineAppendix(const std::string& Text, const std::string& Name);
