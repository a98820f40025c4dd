/*
 * Checks the refusal of root on another user's desktop, and the user name put into its sentence. A
 * table drives ForeignDesktopRefusal with made-up owners, so no display or bus is needed, and
 * compares both the sentence and the questions asked on the way. UserNameOf runs against the
 * machine's real user database.
 */
#include "rules/DesktopOwner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An empty optional stands for an owner that could not be found out, which is not the same as
// Root, though both let the start go on.
const std::optional<uid_t> Unknown;
const uid_t Root = 0;
const uid_t Gamer = 1000;
const std::string Tail = "; start Tarvelin as that user, not as root";
const std::string DisplayIsGamers = "this display belongs to user gamer" + Tail;
const std::string SettingsAreGamers = "the settings daemon on this session bus belongs to user gamer" + Tail;

TEST(DesktopOwner, OnlyRootIsStoppedAndOnlyByAnotherUsersDesktop)
{
  struct TRow {
    const char* Name;
    uid_t EffectiveUid;
    std::optional<uid_t> Display;
    std::optional<uid_t> Settings;
    std::string Refusal;
    std::string Asked; // "d" display, "s" settings, in order
  };
  const TRow Rows[] = {
      {"root on root's desktop", Root, Root, Root, "", "ds"},
      {"root, nothing found out", Root, Unknown, Unknown, "", "ds"},
      {"root on the gamer's display", Root, Gamer, Unknown, DisplayIsGamers, "d"},
      {"the display decides before the bus is asked", Root, Gamer, Gamer, DisplayIsGamers, "d"},
      {"root's display, the gamer's settings", Root, Root, Gamer, SettingsAreGamers, "ds"},
      {"display unknown, the gamer's settings", Root, Unknown, Gamer, SettingsAreGamers, "ds"},
      {"the gamer's display, root's settings", Root, Gamer, Root, DisplayIsGamers, "d"},
      {"a user on another user's desktop", Gamer, 1001, 1001, "", ""},
      {"a user on root's desktop", Gamer, Root, Root, "", ""},
  };
  for (const TRow& Row : Rows) {
    // Fresh for each row; the lambdas append to it, so it shows which questions were put and in
    // what order. "d" alone proves that the bus was left alone, "" that nothing was asked.
    std::string Asked;
    const TDesktopQuestions Ask{
        [&] { Asked += "d"; return Row.Display; },
        [&] { Asked += "s"; return Row.Settings; },
        [](uid_t Uid) { return Uid == Gamer ? std::string("gamer") : "uid " + std::to_string(Uid); }};
    EXPECT_EQ(ForeignDesktopRefusal(Row.EffectiveUid, Ask), Row.Refusal) << Row.Name;
    EXPECT_EQ(Asked, Row.Asked) << Row.Name;
  }
}

TEST(DesktopOwner, AUserWithoutAnEntryIsNamedByNumber)
{
  EXPECT_EQ(UserNameOf(0), "root");
  // Counts on no user with this number on the machine; the value still fits an unsigned 32-bit
  // uid_t.
  EXPECT_EQ(UserNameOf(3999999999u), "3999999999");
}

} // namespace
