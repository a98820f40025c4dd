#pragma once
#include <string>

// Sort key of a text for a list a person reads: case-insensitive and in the
// user's locale's order; texts that are not UTF-8 get one too. Keys compare
// with plain strcmp ordering.
std::string CollationKey(const std::string& Name);
