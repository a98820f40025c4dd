#include "monitor/ExecCommand.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <thread>
#include <stdexcept>

namespace {

// Fake programs in a temporary folder that heads PATH for the test.
class ExecCommandTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = g_dir_make_tmp("tarvelin-exec-XXXXXX", nullptr);
    SavedPath = g_getenv("PATH");
    g_setenv("PATH", (Dir + ":" + SavedPath).c_str(), TRUE);
  }
  void TearDown() override
  {
    g_setenv("PATH", SavedPath.c_str(), TRUE);
    ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0);
  }
  std::string Script(const std::string& Name, const std::string& Body, int Mode = 0755)
  {
    const std::string Path = Dir + "/" + Name;
    std::ofstream(Path) << "#!/bin/sh\n" << Body << "\n";
    g_chmod(Path.c_str(), Mode);
    return Path;
  }
  static std::string ErrorOf(const std::string& CommandLine)
  {
    try {
      ExecCommand(CommandLine, true);
    } catch (const std::runtime_error& Error) {
      return Error.what();
    }
    return "(no error)";
  }
  std::string Dir;
  std::string SavedPath;
};

TEST_F(ExecCommandTest, CapturesStandardOutputAsLinesAndDropsStandardError)
{
  Script("talk", "printf 'one\\r\\ntwo\\n\\rthree'; echo noise >&2");
  EXPECT_EQ(ExecCommand("talk", true), (std::vector<std::string>{"one", "two", "", "three"}));
  Script("silent", "true");
  EXPECT_TRUE(ExecCommand("silent", true).empty());
}

TEST_F(ExecCommandTest, PassesArgumentsUnchangedWithoutAShell)
{
  Script("args", "for A in \"$@\"; do echo \"[$A]\"; done");
  EXPECT_EQ(ExecCommand("args -A 'two words' \"$HOME\" a;b `x` *", true),
            (std::vector<std::string>{"[-A]", "[two words]", "[$HOME]", "[a;b]", "[`x`]", "[*]"}));
}

TEST_F(ExecCommandTest, GivesTheChildNoInputAndSurvivesLargeOutput)
{
  Script("reader", "cat; echo done");
  EXPECT_EQ(ExecCommand("reader", true), std::vector<std::string>{"done"});
  // Far more than a pipe buffer on both streams at once.
  Script("flood", "seq 1 200000 >&2 & seq 1 200000; wait");
  const std::vector<std::string> Lines = ExecCommand("flood", true);
  ASSERT_EQ(Lines.size(), 200000u);
  EXPECT_EQ(Lines.back(), "200000");
}

TEST_F(ExecCommandTest, WaitsForAChildThatSharesOurStreams)
{
  const std::string Marker = Dir + "/marker";
  Script("slow", "sleep 0.3; touch '" + Marker + "'; echo to-our-stdout");
  EXPECT_TRUE(ExecCommand("slow", false).empty());
  EXPECT_TRUE(g_file_test(Marker.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ExecCommandTest, ReportsEveryFailureAsAnError)
{
  Script("fails", "exit 3");
  Script("crashes", "kill -9 $$");
  Script("plain", "echo hi", 0644);
  const struct {
    std::string CommandLine;
    std::string Message;
  } Cases[] = {
      {"", "Cannot execute empty command-line"},
      {" \t\n", "Cannot execute empty command-line"},
      {"no-such-program -A", "Executable not found: \"no-such-program\""},
      {"\"no such\" x", "Executable not found: \"no such\""},
      {"/nonexistent/dir/tmp", "Executable not found: \"/nonexistent/dir/tmp\""},
      {"fails", "Command \"fails\" failed with exit status 3"},
      {"crashes", "Command \"crashes\" was killed by signal 9"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ErrorOf(Case.CommandLine), Case.Message) << Case.CommandLine;
  // Found but not runnable: an error naming the program, never an empty success.
  EXPECT_EQ(ErrorOf("plain"), "Command \"plain\" cannot be executed: Permission denied");
  g_mkdir((Dir + "/folder").c_str(), 0755);
  EXPECT_EQ(ErrorOf("folder"), "Command \"folder\" cannot be executed: Is a directory");
  // A named pipe is refused at once, not waited on for a writer.
  mkfifo((Dir + "/pipe").c_str(), 0755);
  EXPECT_EQ(ErrorOf("pipe"), "Command \"pipe\" cannot be executed: Permission denied");
  // Runnable by its mode but neither a script with #! nor a program: never
  // handed to a shell to interpret.
  const std::string Marker = Dir + "/ran";
  std::ofstream(Dir + "/text") << "touch '" << Marker << "'\n";
  g_chmod((Dir + "/text").c_str(), 0755);
  EXPECT_EQ(ErrorOf("text"), "Command \"text\" cannot be executed: Exec format error");
  EXPECT_FALSE(g_file_test(Marker.c_str(), G_FILE_TEST_EXISTS));
  std::ofstream(Dir + "/broken") << "\x7f" "ELF broken";
  g_chmod((Dir + "/broken").c_str(), 0755);
  EXPECT_NE(ErrorOf("broken"), "(no error)");
  EXPECT_THROW(ExecCommand("fails", false), std::runtime_error);
}

// Every process a command starts inherits the write end of this pipe and
// holds it until it ends: the read end meets its end once all of them have
// ended, whatever ids they had and whoever has been given those ids since.
class TLifeline {
public:
  TLifeline()
  {
    int Ends[2];
    if (pipe(Ends) == 0) {
      Read = Ends[0];
      Write = Ends[1];
      fcntl(Read, F_SETFD, FD_CLOEXEC);
    }
  }
  ~TLifeline()
  {
    Drop();
    if (Read >= 0)
      close(Read);
  }
  bool Made() const { return Read >= 0; }
  // No longer ours to hold: only what the command started holds it now.
  void Drop()
  {
    if (Write >= 0)
      close(Write);
    Write = -1;
  }
  // Everything that held it has ended (within ten seconds, for a loaded
  // machine: SIGKILL has been sent already).
  bool AllEnded() const
  {
    pollfd End{Read, POLLIN, 0};
    char Byte;
    return poll(&End, 1, 10 * 1000) == 1 && read(Read, &Byte, 1) == 0;
  }

private:
  int Read = -1;
  int Write = -1;
};

TEST_F(ExecCommandTest, StopsACommandThatHangsOrOverrunsWithEverythingItStarted)
{
  const TCommandLimits Short{300, 10000};
  const struct {
    std::string Name;
    std::string Body;
    bool Capture;
    TCommandLimits Limits;
    std::string Said;
  } Cases[] = {
      {"hangs", "exec sleep 30", true, Short, "made no progress for 300 ms"},
      {"hangs-quietly", "exec sleep 30", false, Short, "made no progress for 300 ms"},
      // Ends at once, but what it started keeps its output open.
      {"leaves-a-child", "sleep 30 & echo started", true, Short, "made no progress for 300 ms"},
      {"ignores-term", "trap '' TERM; sleep 30 & wait", true, Short, "made no progress for 300 ms"},
      // Holds no pipe of ours: only its process group tells what it started.
      {"waits-for-a-child-quietly", "sleep 30 & wait", false, Short, "made no progress for 300 ms"},
      // What it started left its group and session, and holds the output.
      {"leaves-a-daemon", "setsid sleep 30 & echo started", true, Short, "made no progress for 300 ms"},
      // Busy, so never quiet: the hard limit ends it.
      {"spins", "while :; do :; done", true, {5000, 1000}, "did not end within 1 s"},
  };
  for (const auto& Case : Cases) {
    Script(Case.Name, Case.Body);
    TLifeline Lifeline;
    ASSERT_TRUE(Lifeline.Made());
    try {
      ExecCommand(Case.Name, Case.Capture, Case.Limits);
      ADD_FAILURE() << Case.Name << " passed as a success";
    } catch (const TCommandStopped& Error) {
      EXPECT_EQ(std::string(Error.what()), "Command \"" + Case.Name + "\" " + Case.Said + " and was stopped");
    }
    Lifeline.Drop();
    EXPECT_TRUE(Lifeline.AllEnded()) << Case.Name << " left something it started running";
  }
  // A quick command is never cut short by the limits.
  Script("quick", "echo ok");
  EXPECT_EQ(ExecCommand("quick", true, Short), std::vector<std::string>{"ok"});
}

// Progress is output or work on the processor: a command that makes it
// runs past the quiet limit, up to the hard one, and its output comes back
// whole.
TEST_F(ExecCommandTest, ACommandThatMakesProgressRunsPastTheQuietLimit)
{
  // A second and a half of each: well past the one-second quiet limit, on
  // a machine however loaded.
  const TCommandLimits Limits{1000, 30000};
  const std::string Busy =
      "exec bash -c 'Until=$(( ${EPOCHREALTIME//[!0-9]/} + 2500000 )); "
      "while (( ${EPOCHREALTIME//[!0-9]/} < Until )); do :; done; echo done'";
  std::string Printing = "for I in";
  for (int I = 1; I <= 25; ++I)
    Printing += " " + std::to_string(I);
  Printing += "; do echo $I; sleep 0.1; done";
  std::vector<std::string> Counted;
  for (int I = 1; I <= 25; ++I)
    Counted.push_back(std::to_string(I));
  const struct {
    std::string Name;
    std::string Body;
    std::vector<std::string> Output;
  } Cases[] = {
      // As ps on a crowded machine reads every process before it prints.
      {"works-then-prints", Busy, {"done"}},
      {"prints-all-along", Printing, Counted},
  };
  for (const auto& Case : Cases) {
    Script(Case.Name, Case.Body);
    std::vector<std::string> Lines;
    std::string Error;
    try {
      Lines = ExecCommand(Case.Name, true, Limits);
    } catch (const std::runtime_error& Failed) {
      Error = Failed.what();
    }
    EXPECT_EQ(Error, "") << Case.Name;
    EXPECT_EQ(Lines, Case.Output) << Case.Name;
  }
}

TEST_F(ExecCommandTest, AStopEndsTheCommandUnderWayAndEveryOneUntilReset)
{
  const std::string Started = Dir + "/started";
  Script("hangs", "touch '" + Started + "'; sleep 30 & wait");
  g_autoptr(GCancellable) Stopping = g_cancellable_new();
  std::thread Stopper([&] {
    // Stopped while it runs, however late a loaded machine starts it.
    for (int I = 0; I < 1000 && !g_file_test(Started.c_str(), G_FILE_TEST_EXISTS); ++I)
      g_usleep(10 * 1000);
    g_cancellable_cancel(Stopping);
  });
  TLifeline Lifeline;
  ASSERT_TRUE(Lifeline.Made());
  EXPECT_THROW(ExecCommand("hangs", true, {}, Stopping), TCommandStopped);
  Stopper.join();
  Lifeline.Drop();
  EXPECT_TRUE(Lifeline.AllEnded());
  Script("quick", "echo ok");
  EXPECT_THROW(ExecCommand("quick", true, {}, Stopping), TCommandStopped) << "still stopping";
  g_cancellable_reset(Stopping);
  EXPECT_EQ(ExecCommand("quick", true, {}, Stopping), std::vector<std::string>{"ok"});
}

double ThreadProcessorSeconds()
{
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return double(Now.tv_sec) + double(Now.tv_nsec) / 1e9;
}

// Waiting is no work: not for the command, nor, once it has ended, for what
// it started that still holds its output.
TEST_F(ExecCommandTest, WaitingCostsNextToNoProcessorTime)
{
  const struct {
    std::string Name;
    std::string Body;
    std::vector<std::string> Output;
  } Cases[] = {
      {"naps", "sleep 1; echo rested", {"rested"}},
      {"leaves-a-child-briefly", "sleep 2 & echo started", {"started"}},
  };
  for (const auto& Case : Cases) {
    Script(Case.Name, Case.Body);
    const double Before = ThreadProcessorSeconds();
    EXPECT_EQ(ExecCommand(Case.Name, true), Case.Output) << Case.Name;
    const double Used = ThreadProcessorSeconds() - Before;
    // A few milliseconds here; a busy wait would take about the whole span.
    EXPECT_LT(Used, 0.2) << Case.Name << " cost " << Used << " s of processor time";
  }
}

void Noted(int) {}

TEST_F(ExecCommandTest, ASignalWhileACommandRunsIsNoReasonToStopIt)
{
  // A handler without SA_RESTART: waits are interrupted, as by GLib's own.
  struct sigaction Action{}, Before{};
  Action.sa_handler = Noted;
  sigaction(SIGUSR1, &Action, &Before);
  Script("naps", "sleep 0.6; echo rested");
  const pthread_t Runner = pthread_self();
  std::atomic<bool> Done{false};
  std::thread Signaller([&] {
    while (!Done) {
      pthread_kill(Runner, SIGUSR1);
      g_usleep(20 * 1000);
    }
  });
  std::vector<std::string> Lines;
  std::string Error;
  try {
    Lines = ExecCommand("naps", true, {2000, 10000});
  } catch (const std::exception& Failed) {
    Error = Failed.what();
  }
  Done = true;
  Signaller.join();
  sigaction(SIGUSR1, &Before, nullptr);
  EXPECT_EQ(Error, "");
  EXPECT_EQ(Lines, std::vector<std::string>{"rested"});
}

TEST_F(ExecCommandTest, GivesTheChildOurEnvironmentChangedAsAsked)
{
  Script("env-print", "echo \"[$TARVELIN_GONE][$TARVELIN_SET][$TARVELIN_KEPT]\"");
  for (const char* Name : {"TARVELIN_GONE", "TARVELIN_SET", "TARVELIN_KEPT"})
    g_setenv(Name, "ours", TRUE);
  const TCommandEnvironment Change{{{"TARVELIN_SET", "its own"}}, {"TARVELIN_GONE"}};
  const std::vector<std::string> Changed = ExecCommand("env-print", true, {}, nullptr, Change);
  const std::vector<std::string> Unchanged = ExecCommand("env-print", true);
  for (const char* Name : {"TARVELIN_GONE", "TARVELIN_SET", "TARVELIN_KEPT"})
    g_unsetenv(Name);
  EXPECT_EQ(Changed, std::vector<std::string>{"[][its own][ours]"});
  EXPECT_EQ(Unchanged, std::vector<std::string>{"[ours][ours][ours]"});
}

TEST_F(ExecCommandTest, RunsTheRealPs)
{
  g_setenv("PATH", SavedPath.c_str(), TRUE);
  const std::vector<std::string> Lines = ExecCommand("ps -A", true);
  ASSERT_GE(Lines.size(), 2u);
  EXPECT_NE(Lines[0].find("PID"), std::string::npos);
  EXPECT_NE(Lines[0].find("CMD"), std::string::npos);
}

} // namespace
