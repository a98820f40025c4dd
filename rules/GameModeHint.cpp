/*
 * Maps the game mode flag to one of two fixed Russian texts.
 */
#include "rules/GameModeHint.h"

std::string GameModeTooltip(bool GameMode)
{
  return GameMode ? "Игровой режим ВКлючен" : "Игровой режим ОТКлючен";
}
