#pragma once
#include <string>

// The user's home directory, as the session knows it: $HOME when it is an
// absolute path, else the password database's. A relative $HOME would name a
// folder under whatever the working folder is. Nothing is written or run to
// learn it.
std::string DiscoverHomeDir();

// The rule itself: Home is $HOME (nullptr: unset), DatabaseHome the home the
// password database gives.
std::string HomeDirFor(const char* Home, const std::string& DatabaseHome);
