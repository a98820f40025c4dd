/*
 * Runs one tick and swallows its std::exception when the message equals the last one remembered.
 */
#include "monitor/TickErrors.h"

#include <exception>

void TTickErrors::Run(const std::function<void()>& Tick, const std::function<bool()>& Busy)
{
  try {
    Tick();
  } catch (const std::exception& Error) {
    if (LastShown == Error.what())
      return;
    if (!Busy || !Busy())
      LastShown = Error.what();
    throw;
  }
  LastShown.reset();
}
