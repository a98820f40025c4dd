#include "monitor/ProcessList.h"

#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// A ps of the test's own heads PATH and prints what it was given.
class ProcessListTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = g_dir_make_tmp("tarvelin-ps-XXXXXX", nullptr);
    SavedPath = g_getenv("PATH");
    g_setenv("PATH", (Dir + ":" + SavedPath).c_str(), TRUE);
    const std::string Ps = Dir + "/ps";
    std::ofstream(Ps) << "#!/bin/sh\n"
                         "echo \"[$*][$LC_ALL][$PS_FORMAT][$PS_PERSONALITY][$CMD_ENV][$LANG][$TARVELIN_KEPT]\"\n";
    g_chmod(Ps.c_str(), 0755);
  }
  void TearDown() override
  {
    g_setenv("PATH", SavedPath.c_str(), TRUE);
    ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0);
  }
  std::string Dir;
  std::string SavedPath;
};

const char* const Session[] = {"LC_ALL", "PS_FORMAT", "PS_PERSONALITY", "CMD_ENV", "LANG", "TARVELIN_KEPT"};

TEST_F(ProcessListTest, PsListsInAUtf8LocaleWithNoVariableThatChangesWhatItPrints)
{
  for (const char* Name : Session)
    g_setenv(Name, "pid,comm", TRUE);
  g_setenv("LC_ALL", "ru_RU.KOI8-R", TRUE);
  TSystemCommandRunner Runner;
  const std::vector<std::string> Listed = ListProcesses(Runner);
  // Every other program keeps the session's.
  const std::vector<std::string> Other = Runner.Run("ps other", true);
  for (const char* Name : Session)
    g_unsetenv(Name);
  EXPECT_EQ(Listed, std::vector<std::string>{"[-A][C.UTF-8][][][][pid,comm][pid,comm]"});
  EXPECT_EQ(Other, std::vector<std::string>{"[other][ru_RU.KOI8-R][pid,comm][pid,comm][pid,comm][pid,comm][pid,comm]"});
}

// Tells which environment each command came with.
class TEnvironmentRecorder : public TFakeCommands {
public:
  std::vector<std::string> RunIn(const TCommandEnvironment& Environment, const std::string& CommandLine,
                                 bool Capture) override
  {
    Environments.push_back(Environment);
    return TFakeCommands::Run(CommandLine, Capture);
  }
  std::vector<TCommandEnvironment> Environments;
};

TEST(ProcessList, TheTickListsProcessesInPsEnvironment)
{
  TEnvironmentRecorder Commands;
  Commands.Running = {"bash"};
  TGameMode Mode;
  Mode.Tick({"game"}, Commands, [](const std::string&) {});
  EXPECT_EQ(Commands.CommandLines(), std::vector<std::string>{ProcessListCommand});
  ASSERT_EQ(Commands.Environments.size(), 1u);
  const TCommandEnvironment Expected = ProcessListEnvironment();
  EXPECT_EQ(Commands.Environments[0].Set, Expected.Set);
  EXPECT_EQ(Commands.Environments[0].Unset, Expected.Unset);
}

} // namespace
