/*
 * Cuts the names out of a process listing with ExtractProcessName, keeping the listing's order and
 * its repeated names.
 */
#include "watchlist/PickerNames.h"

#include "monitor/ProcessName.h"

std::vector<std::string> PickerNames(const std::vector<std::string>& ProcessListing)
{
  std::vector<std::string> Names;
  // Starting at 1 skips the header, and an empty listing never enters the loop.
  for (size_t I = 1; I < ProcessListing.size(); ++I) {
    std::string Name = ExtractProcessName(ProcessListing[I]);
    if (Name.size() > 2)
      Names.push_back(std::move(Name));
  }
  return Names;
}
