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

std::vector<TPickerPlace> MergePickerKeys(std::vector<std::string>& SortedKeys,
                                          const std::vector<std::string>& NewKeys)
{
  std::vector<size_t> Order(NewKeys.size());
  for (size_t I = 0; I < Order.size(); ++I)
    Order[I] = I;
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return NewKeys[A] < NewKeys[B]; });

  std::vector<std::string> Merged;
  Merged.reserve(SortedKeys.size() + NewKeys.size());
  std::vector<TPickerPlace> Places;
  Places.reserve(NewKeys.size());
  size_t Old = 0;
  for (size_t Item : Order) {
    // Keys already there that are not greater stay in front of the new one.
    while (Old < SortedKeys.size() && !(NewKeys[Item] < SortedKeys[Old]))
      Merged.push_back(std::move(SortedKeys[Old++]));
    Places.push_back({Merged.size(), Item});
    Merged.push_back(NewKeys[Item]);
  }
  while (Old < SortedKeys.size())
    Merged.push_back(std::move(SortedKeys[Old++]));
  SortedKeys = std::move(Merged);
  return Places;
}
