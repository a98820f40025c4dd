#include "monitor/CompositingHold.h"
#include "tests/support/FakeCommands.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Answers each command line with the lines given, or fails for one given none.
class TScriptedCommands : public TCommandRunner {
public:
  std::map<std::string, std::optional<std::vector<std::string>>> Answers;
  std::vector<std::string> Calls;
  std::vector<std::string> Run(const std::string& CommandLine, bool) override
  {
    Calls.push_back(CommandLine);
    const auto Answer = Answers.find(CommandLine);
    if (Answer == Answers.end() || !Answer->second)
      throw std::runtime_error("Command \"xfconf-query\" failed with exit status 1");
    return *Answer->second;
  }
};

const std::optional<std::vector<std::string>> Fails;
const std::vector<std::string> NoLines;

TEST(CompositingIsOnTest, ReadsTheSettingAndTakesOneNeverMadeForOn)
{
  const std::vector<std::string> Listed{"/general/theme", "/general/use_compositing"};
  const struct {
    const char* Name;
    std::optional<std::vector<std::string>> Read;
    std::optional<std::vector<std::string>> List;
    std::optional<bool> On; // none: an error
  } Cases[] = {
      {"on", {{"true"}}, Listed, true},
      {"off", {{"false"}}, Listed, false},
      {"never made: the channel lacks it", Fails, {{"/general/theme"}}, true},
      {"never made: an empty channel", Fails, NoLines, true},
      {"no settings daemon to ask", Fails, Fails, std::nullopt},
      {"there but unreadable", Fails, Listed, std::nullopt},
      {"not a truth value", {{"2"}}, Listed, std::nullopt},
      {"nothing printed", NoLines, Listed, std::nullopt},
  };
  for (const auto& Case : Cases) {
    TScriptedCommands Commands;
    Commands.Answers[CompositingReadCommand] = Case.Read;
    Commands.Answers[CompositingListCommand] = Case.List;
    if (Case.On) {
      EXPECT_EQ(CompositingIsOn(Commands), *Case.On) << Case.Name;
    } else {
      EXPECT_THROW(CompositingIsOn(Commands), std::runtime_error) << Case.Name;
    }
    for (const std::string& Call : Commands.Calls)
      EXPECT_TRUE(Call == CompositingReadCommand || Call == CompositingListCommand) << "never switched: " << Call;
  }
}

class CompositingHoldTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gchar* Made = g_dir_make_tmp("tarvelin-hold-XXXXXX", nullptr);
    Dir = Made;
    g_free(Made);
    Marker = Dir + "/" + HeldMarkerName;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0); }
  bool Marked() const { return g_file_test(Marker.c_str(), G_FILE_TEST_EXISTS); }
  std::string Dir;
  std::string Marker;
};

// Notes whether the marker is there when compositing is switched off.
class TMarkerAtSwitch : public TFakeCommands {
public:
  explicit TMarkerAtSwitch(std::string Marker) : Marker(std::move(Marker)) {}
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    if (CommandLine == CompositingOffCommand)
      MarkedAtOff = g_file_test(Marker.c_str(), G_FILE_TEST_IS_REGULAR);
    return TFakeCommands::Run(CommandLine, Capture);
  }
  std::string Marker;
  std::optional<bool> MarkedAtOff;
};

TEST_F(CompositingHoldTest, TheMarkerIsThereFromBeforeTheSwitchOffUntilCompositingIsBack)
{
  TMarkerAtSwitch Commands(Marker);
  TCompositingHold Hold(Marker);
  Hold.Take(Commands);
  EXPECT_EQ(Commands.MarkedAtOff, true);
  EXPECT_TRUE(Hold.Held());
  EXPECT_TRUE(Marked());
  // The next start finds it.
  TCompositingHold NextStart(Marker);
  EXPECT_TRUE(NextStart.Resume());
  Commands.OnFails = true;
  EXPECT_THROW(Hold.GiveBack(Commands), std::runtime_error);
  EXPECT_TRUE(Hold.Held()) << "not back on: still held";
  EXPECT_TRUE(Marked());
  Commands.OnFails = false;
  Hold.GiveBack(Commands);
  EXPECT_FALSE(Hold.Held());
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Commands.Setting, "true");
  EXPECT_FALSE(TCompositingHold(Marker).Resume());
}

TEST_F(CompositingHoldTest, NothingIsHeldWhenTheSwitchOffCannotBeMadeOrIsNotNeeded)
{
  const struct {
    const char* Name;
    std::string Setting;
    bool ReadFails;
    bool OffFails;
  } Cases[] = {
      {"the user has it off", "false", false, false},
      {"the setting cannot be read", "true", true, false},
      {"the switch fails", "true", false, true},
  };
  for (const auto& Case : Cases) {
    TFakeCommands Commands;
    Commands.Setting = Case.Setting;
    Commands.ReadFails = Case.ReadFails;
    Commands.OffFails = Case.OffFails;
    TCompositingHold Hold(Marker);
    if (Case.ReadFails || Case.OffFails) {
      EXPECT_THROW(Hold.Take(Commands), std::runtime_error) << Case.Name;
    } else {
      EXPECT_NO_THROW(Hold.Take(Commands)) << Case.Name;
    }
    EXPECT_FALSE(Hold.Held()) << Case.Name;
    EXPECT_FALSE(Marked()) << Case.Name;
    EXPECT_EQ(Commands.Runs(CompositingOffCommand), Case.OffFails ? 1u : 0u) << Case.Name;
    // Nothing held: nothing to give back, so compositing is never switched on.
    Hold.GiveBack(Commands);
    EXPECT_EQ(Commands.Runs(CompositingOnCommand), 0u) << Case.Name;
  }
}

TEST_F(CompositingHoldTest, AMarkerThatCannotBeWrittenDoesNotStopTheSwitch)
{
  // A folder where the marker goes: as root too, no file can be put there.
  ASSERT_EQ(g_mkdir(Marker.c_str(), 0755), 0);
  const std::string List = Dir + "/spisok.txt";
  ASSERT_TRUE(g_file_set_contents(List.c_str(), "glxgears\n", -1, nullptr));
  for (const std::string& Path : {Marker, Dir + "/no-such-folder/" + HeldMarkerName}) {
    TFakeCommands Commands;
    TCompositingHold Hold(Path);
    Hold.Take(Commands);
    EXPECT_TRUE(Hold.Held()) << Path;
    EXPECT_EQ(Commands.Setting, "false") << Path;
    Hold.GiveBack(Commands);
    EXPECT_EQ(Commands.Setting, "true") << Path;
  }
  EXPECT_FALSE(TCompositingHold(Marker).Resume()) << "a folder is no marker";
  gchar* Text = nullptr;
  ASSERT_TRUE(g_file_get_contents(List.c_str(), &Text, nullptr, nullptr));
  EXPECT_STREQ(Text, "glxgears\n");
  g_free(Text);
}

} // namespace
