#include "monitor/ExecCommand.h"

#include "monitor/CommandLine.h"
#include "text/TextLines.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

std::string Quoted(const std::string& S)
{
  return "\"" + S + "\"";
}

// A file that exists but cannot be run is reported before any start is
// tried, in words that do not depend on how the child would be started.
// Only "#!" scripts and ELF programs pass: for anything else exec fails with
// ENOEXEC and GLib would hand the file to the shell as a script. A program
// we may run but not read (mode 0711) cannot be looked into: its start
// decides, and a shell could not read it either.
void CheckRunnable(const std::string& File, const std::string& Program)
{
  const auto Refuse = [&](int Error) {
    throw std::runtime_error("Command " + Quoted(Program) + " cannot be executed: " + g_strerror(Error));
  };
  if (g_file_test(File.c_str(), G_FILE_TEST_IS_DIR))
    Refuse(EISDIR);
  if (g_access(File.c_str(), X_OK) != 0)
    Refuse(errno);
  // Non-blocking: a named pipe in PATH must not hold up the tick.
  const int Fd = g_open(File.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (Fd < 0)
    return;
  struct stat Info;
  const bool Regular = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode);
  char Magic[4] = {};
  const ssize_t Read = Regular ? read(Fd, Magic, sizeof Magic) : 0;
  g_close(Fd, nullptr);
  if (!Regular)
    Refuse(EACCES);
  const bool Script = Read >= 2 && Magic[0] == '#' && Magic[1] == '!';
  const bool Elf = Read == 4 && Magic[0] == '\x7f' && Magic[1] == 'E' && Magic[2] == 'L' && Magic[3] == 'F';
  if (!Script && !Elf)
    Refuse(ENOEXEC);
}

void CheckWaitStatus(int Status, const std::string& Program)
{
  GError* Error = nullptr;
  if (g_spawn_check_wait_status(Status, &Error))
    return;
  const bool Exited = Error->domain == G_SPAWN_EXIT_ERROR;
  const int Code = Error->code;
  g_error_free(Error);
  if (Exited)
    throw std::runtime_error("Command " + Quoted(Program) + " failed with exit status " + std::to_string(Code));
  throw std::runtime_error("Command " + Quoted(Program) + " was killed by signal "
                           + std::to_string(WTERMSIG(Status)));
}

using TEnvironment = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

TEnvironment ChildEnvironment(const TCommandEnvironment& Change)
{
  gchar** Environment = g_get_environ();
  for (const std::string& Name : Change.Unset)
    Environment = g_environ_unsetenv(Environment, Name.c_str());
  for (const auto& [Name, Value] : Change.Set)
    Environment = g_environ_setenv(Environment, Name.c_str(), Value.c_str(), TRUE);
  return TEnvironment(Environment, g_strfreev);
}

// A pipe whose both ends close on exec: the child gets the write end only as
// the stream it is duplicated onto.
void OpenPipe(TDescriptor& Read, TDescriptor& Write, const std::string& Program)
{
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC) != 0)
    throw std::runtime_error("Failed to create pipes for " + Quoted(Program) + ": " + g_strerror(errno));
  Read.Reset(Ends[0]);
  Write.Reset(Ends[1]);
}

// What the child is started with, each destroyed once made.
struct TFileActions {
  posix_spawn_file_actions_t Actions;
  bool Made = false;
  ~TFileActions()
  {
    if (Made)
      posix_spawn_file_actions_destroy(&Actions);
  }
};

struct TAttributes {
  posix_spawnattr_t Attributes;
  bool Made = false;
  ~TAttributes()
  {
    if (Made)
      posix_spawnattr_destroy(&Attributes);
  }
};

// The child runs in a process group of its own, so that one that overruns
// is ended together with whatever it started. posix_spawn, not GLib's
// spawn: GLib can give the child its own group only through a setup
// function, which makes it fork a copy of our page tables for every ps.
pid_t Start(const std::string& File, std::vector<gchar*>& Argv, bool Capture, int Out, int Err,
            const TCommandEnvironment& Change, const std::string& Program)
{
  // Each step fails only for want of memory or on a bad argument.
  const auto Check = [&](int Error) {
    if (Error != 0)
      throw std::runtime_error("Failed to prepare the start of " + Quoted(Program) + ": " + g_strerror(Error));
  };
  TFileActions Actions;
  Check(posix_spawn_file_actions_init(&Actions.Actions));
  Actions.Made = true;
  if (Capture) {
    Check(posix_spawn_file_actions_addopen(&Actions.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    Check(posix_spawn_file_actions_adddup2(&Actions.Actions, Out, STDOUT_FILENO));
    Check(posix_spawn_file_actions_adddup2(&Actions.Actions, Err, STDERR_FILENO));
  }
  TAttributes Attributes;
  Check(posix_spawnattr_init(&Attributes.Attributes));
  Attributes.Made = true;
  sigset_t None, Defaults;
  sigemptyset(&None);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  Check(posix_spawnattr_setsigmask(&Attributes.Attributes, &None));
  Check(posix_spawnattr_setsigdefault(&Attributes.Attributes, &Defaults));
  Check(posix_spawnattr_setpgroup(&Attributes.Attributes, 0));
  Check(posix_spawnattr_setflags(&Attributes.Attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  const TEnvironment Environment = ChildEnvironment(Change);
  pid_t Pid = 0;
  const int Error =
      posix_spawn(&Pid, File.c_str(), &Actions.Actions, &Attributes.Attributes, Argv.data(), Environment.get());
  if (Error == EAGAIN || Error == ENOMEM)
    throw std::runtime_error("Failed to Fork process");
  if (Error != 0)
    throw std::runtime_error("Command " + Quoted(Program) + " cannot be executed: " + g_strerror(Error));
  return Pid;
}

std::string Milliseconds(int Ms)
{
  return Ms % 1000 == 0 ? std::to_string(Ms / 1000) + " s" : std::to_string(Ms) + " ms";
}

} // namespace

std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Capture, const TCommandLimits& Limits,
                                     GCancellable* Stop, const TCommandEnvironment& Environment)
{
  const std::vector<std::string> Words = SplitCommandLine(CommandLine);
  if (Words.empty())
    throw std::runtime_error("Cannot execute empty command-line");
  const char* Path = g_getenv("PATH");
  const std::string File = FindProgram(Words[0], Path ? Path : "");
  if (File.empty())
    throw std::runtime_error("Executable not found: " + Quoted(Words[0]));
  CheckRunnable(File, Words[0]);
  const std::string Stopped = "Command " + Quoted(Words[0]);
  if (g_cancellable_is_cancelled(Stop))
    throw TCommandStopped(Stopped + " was stopped");

  // argv: the words as given (argv[0] stays the word); File is what runs.
  std::vector<gchar*> Argv;
  for (const std::string& Word : Words)
    Argv.push_back(const_cast<gchar*>(Word.c_str()));
  Argv.push_back(nullptr);

  TDescriptor OutRead, OutWrite, ErrRead, ErrWrite;
  if (Capture) {
    OpenPipe(OutRead, OutWrite, Words[0]);
    OpenPipe(ErrRead, ErrWrite, Words[0]);
  }
  const pid_t Pid = Start(File, Argv, Capture, OutWrite.Get(), ErrWrite.Get(), Environment, Words[0]);
  // From here the watch owns the child: whatever ends the run ends it too.
  TChildWatch Child(Pid, OutRead.Release(), ErrRead.Release());
  OutWrite.Close();
  ErrWrite.Close();

  std::string Output;
  const TChildEnd End = Child.Watch(Output, Limits, Stop);
  if (End == TChildEnd::Finished) {
    CheckWaitStatus(Child.Reap(), Words[0]);
    return Capture ? SplitLines(Output) : std::vector<std::string>{};
  }
  Child.End();
  switch (End) {
  case TChildEnd::Quiet:
    throw TCommandStopped(Stopped + " made no progress for " + Milliseconds(Limits.QuietMs) + " and was stopped");
  case TChildEnd::Overran:
    throw TCommandStopped(Stopped + " did not end within " + Milliseconds(Limits.HardMs) + " and was stopped");
  default:
    throw TCommandStopped(Stopped + " was stopped");
  }
}
