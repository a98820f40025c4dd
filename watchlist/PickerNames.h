#pragma once
#include <string>
#include <vector>

// Names the picker offers from a "ps -A" listing: every process line after
// the header, cut to its name, when the name is longer than 2 bytes.
std::vector<std::string> PickerNames(const std::vector<std::string>& ProcessListing);

// Sort key for the picker: case-insensitive and in the user's locale's
// order. Keys compare with plain strcmp ordering.
std::string PickerSortKey(const std::string& Name);

// Where a new item landed in the sorted list: its row, and its index among
// the items added.
struct TPickerPlace {
  size_t Row;
  size_t Item;
};

// Adds NewKeys to SortedKeys as if each were inserted in turn by binary
// search after every equal key, so equal names stay side by side in the
// order they came; in O((n + m) log m) rather than one shift per name.
// Returns the new items' places in ascending row order, so inserting them in
// that order builds the same list.
std::vector<TPickerPlace> MergePickerKeys(std::vector<std::string>& SortedKeys,
                                          const std::vector<std::string>& NewKeys);
