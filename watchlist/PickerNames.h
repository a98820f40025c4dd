#pragma once
#include <string>
#include <vector>

// Names the picker offers from a "ps -A" listing: every process line after
// the header, cut to its name, when the name is longer than 2 bytes.
std::vector<std::string> PickerNames(const std::vector<std::string>& ProcessListing);
