#pragma once
#include <string>

// The user's home directory, as the session knows it ($HOME, else the
// password database). Nothing is written or run to learn it.
std::string DiscoverHomeDir();
