#pragma once
#include <string>

// The picker's order, kept apart from the widget so it is tested without a
// display.

// Sort key of a list item: case-insensitive and in the user's locale's
// order; names that are not UTF-8 get one too. Keys compare with plain
// strcmp ordering.
std::string ListSortKey(const std::string& Name);
