#include "monitor/TickErrors.h"

#include <exception>

void TTickErrors::Run(const std::function<void()>& Tick)
{
  try {
    Tick();
  } catch (const std::exception& Error) {
    if (LastShown == Error.what())
      return;
    LastShown = Error.what();
    throw;
  }
  LastShown.reset();
}
