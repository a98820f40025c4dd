#pragma once
#include <string>

// The menu entry of an installed copy: the program at ExecutablePath (an
// absolute path), its themed icon "tarvelin", in the Utility category that
// desktop menus show as Accessories.
std::string MenuEntryText(const std::string& ExecutablePath);
