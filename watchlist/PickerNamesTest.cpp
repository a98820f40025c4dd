#include "watchlist/PickerNames.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Inserts names one by one as the picker's list does and returns the order.
std::vector<std::string> Sorted(const std::vector<std::string>& Names)
{
  std::vector<std::string> Keys, Items;
  for (const std::string& Name : Names) {
    const std::string Key = PickerSortKey(Name);
    const size_t At = PickerInsertPosition(Keys, Key);
    Keys.insert(Keys.begin() + static_cast<long>(At), Key);
    Items.insert(Items.begin() + static_cast<long>(At), Name);
  }
  return Items;
}

class ScopedLocale {
public:
  explicit ScopedLocale(const char* Name) : Saved(setlocale(LC_ALL, nullptr)), Ok(setlocale(LC_ALL, Name) != nullptr) {}
  ~ScopedLocale() { setlocale(LC_ALL, Saved.c_str()); }
  std::string Saved;
  bool Ok;
};

TEST(PickerNames, SkipsTheHeaderAndNamesOfTwoBytesOrLess)
{
  const std::vector<std::string> Listing{
      "    PID TTY          TIME CMD",
      "      1 ?        00:00:01 systemd",
      "     20 pts/0    00:00:00 sh",
      "     21 pts/0    00:00:00 ps",
      "     22 ?        00:00:00 X",
      "     23 ?        00:00:00 kworker/0:1",
      "     24 ?        00:00:00 ёж",
      "     25 ?        00:00:00 bash",
      "     26 ?        00:00:00 bash",
  };
  // "ёж" is two letters but four bytes: the cut counts bytes.
  EXPECT_EQ(PickerNames(Listing),
            (std::vector<std::string>{"systemd", "kworker/0:1", "ёж", "bash", "bash"}));
  EXPECT_TRUE(PickerNames({}).empty());
  EXPECT_TRUE(PickerNames({"    PID TTY          TIME CMD"}).empty());
}

TEST(PickerOrder, IgnoresCaseAndKeepsEqualNamesTogether)
{
  ScopedLocale Utf8("C.UTF-8");
  ASSERT_TRUE(Utf8.Ok);
  EXPECT_EQ(Sorted({"zeta", "Beta", "alpha", "bash", "Alpha", "beta", "ALPHA"}),
            (std::vector<std::string>{"alpha", "Alpha", "ALPHA", "bash", "Beta", "beta", "zeta"}));
  EXPECT_EQ(Sorted({"Xorg", "xfwm4", "Xvfb", "xfconfd"}),
            (std::vector<std::string>{"xfconfd", "xfwm4", "Xorg", "Xvfb"}));
  EXPECT_EQ(Sorted({}), std::vector<std::string>{});
}

TEST(PickerOrder, FollowsTheUsersLocale)
{
  // In code-point order "ё" comes after "я"; Russian puts it beside "е".
  ScopedLocale Russian("ru_RU.UTF-8");
  if (!Russian.Ok)
    GTEST_SKIP() << "ru_RU.UTF-8 is not generated on this machine";
  EXPECT_EQ(Sorted({"яблоко", "жук", "Ёж", "ель"}),
            (std::vector<std::string>{"Ёж", "ель", "жук", "яблоко"}));
}

TEST(PickerOrder, SurvivesNamesThatAreNotUtf8)
{
  const std::string Bad("game\xff", 5);
  EXPECT_EQ(Sorted({"zeta", Bad, "alpha"}), (std::vector<std::string>{"alpha", Bad, "zeta"}));
}

} // namespace
