#pragma once
#include <string>

// The tray icon's tooltip for the current game mode.
std::string GameModeTooltip(bool GameMode);
