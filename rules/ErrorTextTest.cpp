/*
 * Pins the dialog's exact body and title, with the edge cases of a message or path that lacks the
 * expected parts.
 */
#include "rules/ErrorText.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorDialogText, AddsAFullStopOnlyWhenMissing)
{
  const std::string Tail =
      "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
  EXPECT_EQ(ErrorDialogText("Executable not found: \"ps\""), "Executable not found: \"ps\"." + Tail);
  EXPECT_EQ(ErrorDialogText("File not found"), "File not found." + Tail);
  EXPECT_EQ(ErrorDialogText("Done."), "Done." + Tail);
  // An empty message has no last character to look at, so it too gets the full stop.
  EXPECT_EQ(ErrorDialogText(""), "." + Tail);
}

TEST(ErrorDialogTitle, IsTheFileNameWithoutFolderOrExtension)
{
  EXPECT_EQ(ErrorDialogTitle("/home/u/games/tarvelin"), "tarvelin");
  EXPECT_EQ(ErrorDialogTitle("tarvelin"), "tarvelin");
  // The dot in the folder "x.y" must not count: the folder is cut off before the extension is
  // looked for.
  EXPECT_EQ(ErrorDialogTitle("/opt/x.y/tarvelin.bin"), "tarvelin");
  EXPECT_EQ(ErrorDialogTitle("/opt/.hidden"), ".hidden");
}

} // namespace
