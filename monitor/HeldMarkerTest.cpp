/*
 * Checks the marker's path, name and text as plain values: sessions, homes and folders are passed
 * in as strings, so neither the environment nor a marker file is needed. Most tests walk a table
 * whose rows carry a label, printed when a check fails, and the expected result. Text made by
 * HeldMarkerFor and HeldRecordLines is fed to MarkerRecord and ReadHeldRecord, so that writer and
 * reader are held to the same format, and hand-written text covers what the writers do not
 * produce.
 */
#include "monitor/HeldMarker.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

const char* const Display = ":0";
const char* const Bus = "unix:path=/run/user/1000/bus";

// The home is "/home/u" in each row. "/home/user/state" begins with the same characters without
// lying inside it, so its anchor has to be "/home/user": a plain prefix comparison of the two
// paths would wrongly give the home.
TEST(HeldMarkerTest, LivesInTheUsersStateFolder)
{
  // (row, XDG_STATE_HOME, the marker's folder, the folder that must exist
  // for it to be made: the home, or the one holding the state folder)
  const struct {
    const char* Name;
    const char* StateHome;
    const char* Folder;
    const char* Anchor;
  } Cases[] = {
      {"XDG_STATE_HOME set", "/srv/state", "/srv/state/tarvelin/", "/srv"},
      {"XDG_STATE_HOME in the home", "/home/u/.state", "/home/u/.state/tarvelin/", "/home/u"},
      {"XDG_STATE_HOME beside the home", "/home/user/state", "/home/user/state/tarvelin/", "/home/user"},
      {"unset", nullptr, "/home/u/.local/state/tarvelin/", "/home/u"},
      {"empty", "", "/home/u/.local/state/tarvelin/", "/home/u"},
      {"relative, which the XDG rules ignore", "state", "/home/u/.local/state/tarvelin/", "/home/u"},
      {"relative to the current folder", "./state", "/home/u/.local/state/tarvelin/", "/home/u"},
  };
  for (const auto& Case : Cases) {
    const THeldMarker Marker = HeldMarkerFor(Case.StateHome, "/home/u", Display, Bus, "/opt/tarvelin/");
    const std::string Folder = Case.Folder;
    EXPECT_EQ(Marker.Path.substr(0, Folder.size()), Folder) << Case.Name;
    // What follows the folder must be the file name alone; the check for "/" below rules out a
    // further folder in between.
    const std::string Name = Marker.Path.substr(Folder.size());
    EXPECT_EQ(Name.rfind("compositing-off-", 0), 0u) << Case.Name << ": " << Name;
    EXPECT_EQ(Name.find('/'), std::string::npos) << Case.Name;
    EXPECT_EQ(Marker.Legacy, "/opt/tarvelin/compositing-off") << Case.Name;
    EXPECT_EQ(Marker.Anchor.Path, Case.Anchor) << Case.Name;
    // IsHome is expected exactly where the anchor is the home itself, so the rows anchored at
    // "/srv" and "/home/user" expect false.
    EXPECT_EQ(Marker.Anchor.IsHome, std::string(Case.Anchor) == "/home/u") << Case.Name;
  }
  EXPECT_EQ(HeldMarkerFor(nullptr, "/home/u", Display, Bus, "").Legacy, "") << "no folder, no legacy marker";
}

// The name must depend on both values and on nothing else that varies here: a changed display or
// bus gives a new path, a changed program folder does not.
TEST(HeldMarkerTest, EachSessionHasItsOwnMarkerThatNamesIt)
{
  const struct {
    const char* Name;
    const char* Display;
    const char* Bus;
  } Sessions[] = {
      {"local", ":0", Bus},
      {"another display on the same bus", ":10", Bus},
      {"another bus on the same display", ":0", "unix:abstract=/tmp/dbus-x,guid=1"},
      {"no bus address", ":0", nullptr},
      {"no display", nullptr, Bus},
      // The two values must not run into each other.
      {"the local one's characters split elsewhere", ":0unix:path=/run/user/1000/bus", nullptr},
  };
  std::set<std::string> Paths;
  for (const auto& Session : Sessions) {
    const THeldMarker Marker = HeldMarkerFor("/s", "/home/u", Session.Display, Session.Bus, "/opt/t/");
    // insert reports false for a path already in the set, so each session is compared with all
    // those before it. The last row joins to the same characters as the first, and only the labels
    // and line breaks in the hashed text keep the two apart.
    EXPECT_TRUE(Paths.insert(Marker.Path).second) << Session.Name << ": " << Marker.Path;
    // The same session from another folder, or started again, finds the same marker.
    EXPECT_EQ(HeldMarkerFor("/s", "/home/u", Session.Display, Session.Bus, "/home/u/bin/").Path,
              Marker.Path)
        << Session.Name;
    // The leading line break requires DISPLAY to start a line, and the bus record has to follow
    // directly. These values hold no backslash or newline, so they appear in the text unescaped.
    const std::string Says = std::string("\nDISPLAY=") + (Session.Display ? Session.Display : "")
                             + "\nDBUS_SESSION_BUS_ADDRESS=" + (Session.Bus ? Session.Bus : "") + "\n";
    EXPECT_NE(Marker.Text.find(Says), std::string::npos) << Session.Name << ": " << Marker.Text;
    EXPECT_EQ(Marker.Text.rfind("# Tarvelin switched compositing off", 0), 0u) << Session.Name;
    // An unset bus address still gets a record with an empty value, so the answer is "" and not
    // nullopt.
    EXPECT_EQ(MarkerRecord(Marker.Text, MarkerBusKey), std::string(Session.Bus ? Session.Bus : "")) << Session.Name;
    // Ties the two sides together: a name that HeldMarkerFor makes must be one that
    // IsSessionMarkerName accepts, so the digit count has to change in both.
    EXPECT_TRUE(IsSessionMarkerName(Marker.Path.substr(Marker.Path.rfind('/') + 1))) << Marker.Path;
  }
}

// A line counts only when it matches in full after trailing white space is dropped:
// "compositing-held=no\r" is read, while " do-not-disturb-was=false" with its leading space is
// not, nor is a known key with another value.
TEST(HeldMarkerTest, SaysWhatGameModeHoldsAndReadsOnlyItsOwnLines)
{
  const auto Off = TDoNotDisturbWas::Off;
  const auto Unset = TDoNotDisturbWas::Unset;
  // Names the session but has no line about what is held, so by itself it reads as the defaults.
  const THeldMarker Marker = HeldMarkerFor("/s", "/home/u", Display, Bus, "");
  const struct {
    const char* Name;
    std::string Text;
    bool Compositing;
    std::optional<TDoNotDisturbWas> Notifications;
  } Cases[] = {
      {"an older version's, compositing alone", Marker.Text, true, std::nullopt},
      {"an older version's beside the program", "Tarvelin switched compositing off for a game.\n", true,
       std::nullopt},
      {"an empty one", "", true, std::nullopt},
      {"both, do-not-disturb was off", Marker.Text + HeldRecordLines({true, Off}), true, Off},
      {"notifications alone, do-not-disturb was unset", Marker.Text + HeldRecordLines({false, Unset}), false, Unset},
      {"key=value lines of any kind, in any order, a last line without its break",
       "held-by=1234\ndo-not-disturb-was=unset\nDISPLAY=:0\r\ncompositing-held=no\r\nkind=notifications",
       false, Unset},
      {"values it does not know", "compositing-held=maybe\ndo-not-disturb-was=true\n do-not-disturb-was=false\n",
       true, std::nullopt},
  };
  for (const auto& Case : Cases) {
    const THeldRecord Record = ReadHeldRecord(Case.Text);
    EXPECT_EQ(Record.Compositing, Case.Compositing) << Case.Name;
    EXPECT_EQ(Record.Notifications, Case.Notifications) << Case.Name;
  }
  // An empty record has Compositing true and no Notifications, which are also the values a reader
  // starts from; writing nothing therefore loses nothing.
  EXPECT_EQ(HeldRecordLines({}), "") << "compositing alone is said as older versions said it";
  // Every record reads back as written.
  for (const bool Compositing : {true, false})
    for (const std::optional<TDoNotDisturbWas> Notifications : {std::optional<TDoNotDisturbWas>(), {Off}, {Unset}}) {
      // Covers all six combinations, two for compositing by three for notifications. The session's
      // text goes in front, as in a real marker, so the reader also has to pass over those lines.
      const THeldRecord Read = ReadHeldRecord(Marker.Text + HeldRecordLines({Compositing, Notifications}));
      EXPECT_EQ(Read.Compositing, Compositing);
      EXPECT_EQ(Read.Notifications, Notifications);
    }
}

// Markers this version and earlier ones wrote, and ones a later version may
// write: a start reads the session they name from each.
TEST(HeldMarkerTest, AMarkerSaysWhoseItIsWhateverVersionWroteIt)
{
  // Hides the Bus declared at the top for the whole of this test.
  const std::string Bus = "unix:path=/tmp/dbus-1,guid=0123";
  // Once written, the value stays on one line as
  // a\\b\nDBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/not-this. The bus lookup must therefore pass
  // over it and return the real bus record, which is empty, while the display lookup returns the
  // value with its backslash and line break restored.
  const std::string Odd = "a\\b\nDBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/not-this";
  const struct {
    const char* Name;
    std::string Text;
    std::optional<std::string> Display;
    std::optional<std::string> BusAddress;
  } Cases[] = {
      {"this version's", HeldMarkerFor("/s", "/h", ":0", Bus.c_str(), "").Text, ":0", Bus},
      {"the last version's",
       "Tarvelin switched compositing off for a game; a start in this session switches it back on.\n"
       "DISPLAY=:0\nDBUS_SESSION_BUS_ADDRESS=" + Bus + "\n",
       ":0", Bus},
      {"the first version's, beside the program",
       "Tarvelin switched compositing off for a game; it switches it back on when it starts again.\n",
       std::nullopt, std::nullopt},
      {"a later version's, with records of its own",
       "# A later note\nNOTIFICATIONS=held\nDISPLAY=:1\nX=DBUS_SESSION_BUS_ADDRESS=no\n"
       "DBUS_SESSION_BUS_ADDRESS=" + Bus + "\nDBUS_SESSION_BUS_ADDRESS=unix:path=/second",
       ":1", Bus},
      {"no line break at the end", "DBUS_SESSION_BUS_ADDRESS=" + Bus, std::nullopt, Bus},
      {"values with a newline and a backslash: one record each",
       HeldMarkerFor("/s", "/h", Odd.c_str(), "", "").Text, Odd, ""},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const auto& Case : Cases) {
    // nullopt means that no line starts with the key; it differs from "", a record with an empty
    // value. In the row with several bus addresses, the one behind "X=" does not start its line,
    // and of the other two the first wins.
    EXPECT_EQ(MarkerRecord(Case.Text, MarkerDisplayKey), Case.Display) << Case.Name;
    EXPECT_EQ(MarkerRecord(Case.Text, MarkerBusKey), Case.BusAddress) << Case.Name;
  }
}

TEST(HeldMarkerTest, OnlyASessionsMarkerHasASessionMarkersName)
{
  const struct {
    // Here Name is the input under test as well as the label. The row ending in "g" has the right
    // length and prefix, so only the digit check can refuse it; the one ending in "e" is a digit
    // short.
    const char* Name;
    bool Marker;
  } Cases[] = {
      {"compositing-off-0123456789abcdef", true},
      // GLib writes a file beside it first, then renames it.
      {"compositing-off-0123456789abcdef.Q1W2E3", false},
      {"compositing-off-0123456789ABCDEF", false},
      {"compositing-off-0123456789abcde", false},
      {"compositing-off-0123456789abcdeg", false},
      {"compositing-off", false},
      {"xcompositing-off-0123456789abcdef", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsSessionMarkerName(Case.Name), Case.Marker) << Case.Name;
}

} // namespace
