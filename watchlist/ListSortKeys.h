#pragma once
#include <string>
#include <vector>

// The sorted list box's order, kept apart from the widget so it is tested
// without a display.

// Sort key of a list item: case-insensitive and in the user's locale's
// order; names that are not UTF-8 get one too. Keys compare with plain
// strcmp ordering.
std::string ListSortKey(const std::string& Name);

// Where a new item landed in the sorted list: its row, and its index among
// the items added.
struct TListPlace {
  size_t Row;
  size_t Item;
};

// Adds NewKeys to SortedKeys as if each were inserted in turn by binary
// search after every equal key, so equal names stay side by side in the
// order they came; in O((n + m) log m) rather than one shift per name.
// Returns the new items' places in ascending row order, so inserting them in
// that order builds the same list.
std::vector<TListPlace> MergeSortKeys(std::vector<std::string>& SortedKeys,
                                      const std::vector<std::string>& NewKeys);
