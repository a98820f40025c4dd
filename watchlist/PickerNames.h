#pragma once
#include <string>
#include <vector>

// Names the picker offers from a "ps -A" listing: every process line after
// the header, cut to its name, when the name is longer than 2 bytes.
std::vector<std::string> PickerNames(const std::vector<std::string>& ProcessListing);

// Sort key for the picker: case-insensitive and in the user's locale's
// order. Keys compare with plain strcmp ordering.
std::string PickerSortKey(const std::string& Name);

// Where a new key goes among sorted keys: after every equal one, so equal
// names stay side by side in the order they came.
size_t PickerInsertPosition(const std::vector<std::string>& SortedKeys, const std::string& Key);
