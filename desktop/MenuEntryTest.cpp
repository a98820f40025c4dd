#include "desktop/MenuEntry.h"
#include "tests/support/DesktopEntryParser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<std::string, std::string> Keys(const std::string& Text)
{
  const auto Groups = ParseDesktopGroups(Text);
  EXPECT_TRUE(Groups && Groups->size() == 1 && (*Groups)[0].Name == "Desktop Entry") << Text;
  if (!Groups || Groups->empty())
    return {};
  return {(*Groups)[0].Entries.begin(), (*Groups)[0].Entries.end()};
}

TEST(MenuEntry, IsAnApplicationWithNameIconAndAMenuCategory)
{
  const auto Entry = Keys(MenuEntryText("/home/u/.local/lib/tarvelin/tarvelin"));
  EXPECT_EQ(Entry.at("Type"), "Application");
  EXPECT_EQ(Entry.at("Name"), "Tarvelin");
  EXPECT_EQ(Entry.at("Icon"), "tarvelin");
  EXPECT_EQ(Entry.at("Categories"), "Utility;");
  EXPECT_EQ(Entry.at("Terminal"), "false");
  EXPECT_EQ(Entry.at("Exec"), "/home/u/.local/lib/tarvelin/tarvelin");
}

TEST(MenuEntry, ExecRunsThisProgramWhateverItsPrefix)
{
  for (const std::string Path : {"/home/u/my apps/lib/tarvelin/tarvelin",
                                 "/home/u/100%/lib/tarvelin/tarvelin",
                                 "/home/u/\"$x\" `y` a\\b/lib/tarvelin/tarvelin",
                                 "/home/u/программы/lib/tarvelin/tarvelin"})
    EXPECT_EQ(ParseDesktopExec(MenuEntryText(Path)), std::vector<std::string>{Path}) << Path;
}

} // namespace
