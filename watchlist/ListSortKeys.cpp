/*
 * Turns names into keys whose byte order is the display order, and merges a batch of new keys into
 * a list of keys already sorted. The caller keeps SortedKeys between calls and inserts its own
 * items at the places returned, in the order returned.
 */
#include "watchlist/ListSortKeys.h"

#include <glib.h>

#include <algorithm>

std::string ListSortKey(const std::string& Name)
{
  // The GLib calls below require valid UTF-8, so the repair has to come first.
  gchar* Valid = g_utf8_make_valid(Name.c_str(), static_cast<gssize>(Name.size()));
  gchar* Folded = g_utf8_casefold(Valid, -1);
  gchar* Key = g_utf8_collate_key(Folded, -1);
  std::string Result(Key);
  g_free(Key);
  g_free(Folded);
  g_free(Valid);
  return Result;
}

std::vector<TListPlace> MergeSortKeys(std::vector<std::string>& SortedKeys,
                                      const std::vector<std::string>& NewKeys)
{
  std::vector<size_t> Order(NewKeys.size());
  for (size_t I = 0; I < Order.size(); ++I)
    Order[I] = I;
  // Stable, so that names with equal keys stay in the order of the batch.
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return NewKeys[A] < NewKeys[B]; });

  std::vector<std::string> Merged;
  Merged.reserve(SortedKeys.size() + NewKeys.size());
  std::vector<TListPlace> Places;
  Places.reserve(NewKeys.size());
  size_t Old = 0;
  for (size_t Item : Order) {
    // Keys already there that are not greater stay in front of the new one.
    while (Old < SortedKeys.size() && !(NewKeys[Item] < SortedKeys[Old]))
      Merged.push_back(std::move(SortedKeys[Old++]));
    // Row counts the new keys placed before it: merging {"c", "a"} into {"b"} gives {0, 1} for
    // "a", then {2, 0} for "c".
    Places.push_back({Merged.size(), Item});
    Merged.push_back(NewKeys[Item]);
  }
  while (Old < SortedKeys.size())
    Merged.push_back(std::move(SortedKeys[Old++]));
  SortedKeys = std::move(Merged);
  return Places;
}
