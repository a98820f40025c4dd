/*
 * Checks the menu entry by reading its text back, as single keys or as the arguments its Exec line
 * yields.
 */
#include "desktop/MenuEntry.h"
#include "tests/support/DesktopLaunch.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Text that does not parse fails here and gives an empty map, so a later at() throws and ends that
// test.
std::map<std::string, std::string> Keys(const std::string& Text)
{
  const auto Entry = DesktopEntryKeys(Text);
  EXPECT_TRUE(Entry) << Text;
  return Entry.value_or(std::map<std::string, std::string>{});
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

// A blank, a percent, shell characters and non-ASCII letters must each come back as one unchanged
// argument.
TEST(MenuEntry, ExecRunsThisProgramWhateverItsPrefix)
{
  for (const std::string Path : {"/home/u/my apps/lib/tarvelin/tarvelin",
                                 "/home/u/100%/lib/tarvelin/tarvelin",
                                 "/home/u/\"$x\" `y` a\\b/lib/tarvelin/tarvelin",
                                 "/home/u/программы/lib/tarvelin/tarvelin"})
    EXPECT_EQ(EntryArgv(MenuEntryText(Path)), std::vector<std::string>{Path}) << Path;
}

} // namespace
