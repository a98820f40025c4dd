/*
 * Sorts small lists by CollationKey and compares the whole order, under a locale that each scope
 * sets and puts back where the order depends on it.
 */
#include "text/CollationKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

namespace {

// Names in the order of their keys, equal ones in the order they came.
std::vector<std::string> Sorted(std::vector<std::string> Names)
{
  std::stable_sort(Names.begin(), Names.end(),
                   [](const std::string& A, const std::string& B) { return CollationKey(A) < CollationKey(B); });
  return Names;
}

class ScopedLocale {
public:
  // Saved copies the current name first, as a later setlocale may overwrite the string it came
  // from; the members' declaration order ensures this.
  explicit ScopedLocale(const char* Name) : Saved(setlocale(LC_ALL, nullptr)), Ok(setlocale(LC_ALL, Name) != nullptr) {}
  ~ScopedLocale() { setlocale(LC_ALL, Saved.c_str()); }
  std::string Saved;
  bool Ok;
};

TEST(CollationKey, IgnoresCaseAndKeepsEqualNamesTogether)
{
  ScopedLocale Utf8("C.UTF-8");
  ASSERT_TRUE(Utf8.Ok);
  // The three spellings of "alpha" get equal keys, so the stable sort leaves them in input order,
  // as it does "Beta" before "beta".
  EXPECT_EQ(Sorted({"zeta", "Beta", "alpha", "bash", "Alpha", "beta", "ALPHA"}),
            (std::vector<std::string>{"alpha", "Alpha", "ALPHA", "bash", "Beta", "beta", "zeta"}));
  EXPECT_EQ(Sorted({"Xorg", "xfwm4", "Xvfb", "xfconfd"}),
            (std::vector<std::string>{"xfconfd", "xfwm4", "Xorg", "Xvfb"}));
  EXPECT_EQ(Sorted({}), std::vector<std::string>{});
}

TEST(CollationKey, FollowsTheUsersLocale)
{
  // In code-point order "ё" comes after "я"; Russian puts it beside "е".
  ScopedLocale Russian("ru_RU.UTF-8");
  if (!Russian.Ok)
    GTEST_SKIP() << "ru_RU.UTF-8 is not generated on this machine";
  EXPECT_EQ(Sorted({"яблоко", "жук", "Ёж", "ель"}),
            (std::vector<std::string>{"Ёж", "ель", "жук", "яблоко"}));
}

TEST(CollationKey, SurvivesNamesThatAreNotUtf8)
{
  // The length 5 counts four letters and the stray byte. Made valid, the name still starts with
  // "g" and sorts between "alpha" and "zeta".
  const std::string Bad("game\xff", 5);
  EXPECT_EQ(Sorted({"zeta", Bad, "alpha"}), (std::vector<std::string>{"alpha", Bad, "zeta"}));
}

} // namespace
