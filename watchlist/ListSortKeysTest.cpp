/*
 * Checks the sort order of names and that merging in batches gives the same list as inserting
 * names one at a time. SortedInBatches applies the places from MergeSortKeys to a list of items,
 * which must stay parallel to the keys. Collation follows the process locale, so tests that depend
 * on a certain order hold a ScopedLocale while they build keys.
 */
#include "watchlist/ListSortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

namespace {

// Adds names to a sorted list in batches, as the sorted list box does, and
// returns the list.
std::vector<std::string> SortedInBatches(const std::vector<std::vector<std::string>>& Batches)
{
  std::vector<std::string> Keys, Items;
  for (const std::vector<std::string>& Batch : Batches) {
    std::vector<std::string> NewKeys;
    for (const std::string& Name : Batch)
      NewKeys.push_back(ListSortKey(Name));
    size_t Previous = 0;
    for (const TListPlace& Place : MergeSortKeys(Keys, NewKeys)) {
      EXPECT_TRUE(Place.Row >= Previous) << "places come in row order";
      Previous = Place.Row;
      // Each row already allows for the items inserted before it, so the places must be applied in
      // the order they come.
      Items.insert(Items.begin() + static_cast<long>(Place.Row), Batch[Place.Item]);
    }
    EXPECT_EQ(Keys.size(), Items.size());
  }
  return Items;
}

std::vector<std::string> Sorted(const std::vector<std::string>& Names)
{
  return SortedInBatches({Names});
}

// The reference: each name inserted by binary search after its equals.
std::vector<std::string> InsertedOneByOne(const std::vector<std::string>& Names)
{
  std::vector<std::string> Keys, Items;
  for (const std::string& Name : Names) {
    const std::string Key = ListSortKey(Name);
    // upper_bound gives the position after the last equal key, the same rule for ties as in the
    // merge.
    const long At = std::upper_bound(Keys.begin(), Keys.end(), Key) - Keys.begin();
    Keys.insert(Keys.begin() + At, Key);
    Items.insert(Items.begin() + At, Name);
  }
  return Items;
}

// Switches the locale of the whole process for its lifetime. A failed switch leaves the locale as
// it was, so callers check Ok before relying on the order.
class ScopedLocale {
public:
  explicit ScopedLocale(const char* Name) : Saved(setlocale(LC_ALL, nullptr)), Ok(setlocale(LC_ALL, Name) != nullptr) {}
  ~ScopedLocale() { setlocale(LC_ALL, Saved.c_str()); }
  // Declared before Ok, and so initialised first: in the other order it would record the new
  // locale. It is a copy because a later setlocale call may overwrite the string returned.
  std::string Saved;
  bool Ok;
};

TEST(ListSortKeys, IgnoresCaseAndKeepsEqualNamesTogether)
{
  ScopedLocale Utf8("C.UTF-8");
  ASSERT_TRUE(Utf8.Ok);
  EXPECT_EQ(Sorted({"zeta", "Beta", "alpha", "bash", "Alpha", "beta", "ALPHA"}),
            (std::vector<std::string>{"alpha", "Alpha", "ALPHA", "bash", "Beta", "beta", "zeta"}));
  EXPECT_EQ(Sorted({"Xorg", "xfwm4", "Xvfb", "xfconfd"}),
            (std::vector<std::string>{"xfconfd", "xfwm4", "Xorg", "Xvfb"}));
  EXPECT_EQ(Sorted({}), std::vector<std::string>{});
}

TEST(ListSortKeys, FollowsTheUsersLocale)
{
  // In code-point order "ё" comes after "я"; Russian puts it beside "е".
  ScopedLocale Russian("ru_RU.UTF-8");
  if (!Russian.Ok)
    GTEST_SKIP() << "ru_RU.UTF-8 is not generated on this machine";
  EXPECT_EQ(Sorted({"яблоко", "жук", "Ёж", "ель"}),
            (std::vector<std::string>{"Ёж", "ель", "жук", "яблоко"}));
}

TEST(ListSortKeys, BatchesGiveTheOrderOfOneByOneInsertion)
{
  const std::vector<std::string> Names{"b", "A", "a", "c", "B", "a", "C", "b", "A"};
  const std::vector<std::string> Reference = InsertedOneByOne(Names);
  EXPECT_EQ(Reference, (std::vector<std::string>{"A", "a", "a", "A", "b", "B", "b", "c", "C"}));
  EXPECT_EQ(Sorted(Names), Reference);
  // Equal keys are spread over the batches on purpose: the "A" of the last batch must land after
  // the "A", "a" and "a" already placed.
  EXPECT_EQ(SortedInBatches({{"b", "A", "a"}, {"c", "B"}, {"a", "C", "b", "A"}}), Reference);
  EXPECT_EQ(SortedInBatches({{"b"}, {"A"}, {"a"}, {"c"}, {"B"}, {"a"}, {"C"}, {"b"}, {"A"}}), Reference);
}

TEST(ListSortKeys, SurvivesNamesThatAreNotUtf8)
{
  // The byte 0xff cannot occur in UTF-8. Only the key is made from a repaired copy, so the name
  // itself must come back with its bytes unchanged.
  const std::string Bad("game\xff", 5);
  EXPECT_EQ(Sorted({"zeta", Bad, "alpha"}), (std::vector<std::string>{"alpha", Bad, "zeta"}));
}

} // namespace
