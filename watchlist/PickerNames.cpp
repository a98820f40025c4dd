#include "watchlist/PickerNames.h"

#include "monitor/ProcessName.h"

#include <glib.h>

#include <algorithm>

std::vector<std::string> PickerNames(const std::vector<std::string>& ProcessListing)
{
  std::vector<std::string> Names;
  for (size_t I = 1; I < ProcessListing.size(); ++I) {
    std::string Name = ExtractProcessName(ProcessListing[I]);
    if (Name.size() > 2)
      Names.push_back(std::move(Name));
  }
  return Names;
}

std::string PickerSortKey(const std::string& Name)
{
  gchar* Valid = g_utf8_make_valid(Name.c_str(), static_cast<gssize>(Name.size()));
  gchar* Folded = g_utf8_casefold(Valid, -1);
  gchar* Key = g_utf8_collate_key(Folded, -1);
  std::string Result(Key);
  g_free(Key);
  g_free(Folded);
  g_free(Valid);
  return Result;
}

size_t PickerInsertPosition(const std::vector<std::string>& SortedKeys, const std::string& Key)
{
  return static_cast<size_t>(std::upper_bound(SortedKeys.begin(), SortedKeys.end(), Key)
                             - SortedKeys.begin());
}
