#include "monitor/ExecCommand.h"

#include "monitor/CommandLine.h"
#include "text/TextLines.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>

#include <memory>
#include <stdexcept>

namespace {

using TText = std::unique_ptr<gchar, decltype(&g_free)>;

std::string Quoted(const std::string& S)
{
  return "\"" + S + "\"";
}

[[noreturn]] void ThrowSpawnError(const GError* Error, const std::string& Program)
{
  if (Error->domain == G_SPAWN_ERROR && Error->code == G_SPAWN_ERROR_FORK)
    throw std::runtime_error("Failed to Fork process");
  if (Error->domain == G_SPAWN_ERROR && Error->code == G_SPAWN_ERROR_READ)
    throw std::runtime_error("Failed to read the output of " + Quoted(Program));
  // Started through posix_spawn, GLib reports a failed start (no pipes, no
  // process, an exec that failed) under one code; its message says which.
  throw std::runtime_error("Command " + Quoted(Program) + " cannot be executed: " + Error->message);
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
  if (WIFEXITED(Status)) {
    if (WEXITSTATUS(Status) != 0)
      throw std::runtime_error("Command " + Quoted(Program) + " failed with exit status "
                               + std::to_string(WEXITSTATUS(Status)));
  } else if (WIFSIGNALED(Status)) {
    throw std::runtime_error("Command " + Quoted(Program) + " was killed by signal "
                             + std::to_string(WTERMSIG(Status)));
  }
}

} // namespace

std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Wait, bool Capture)
{
  const std::vector<std::string> Words = SplitCommandLine(CommandLine);
  if (Words.empty())
    throw std::runtime_error("Cannot execute empty command-line");
  const char* Path = g_getenv("PATH");
  const std::string File = FindProgram(Words[0], Path ? Path : "");
  if (File.empty())
    throw std::runtime_error("Executable not found: " + Quoted(Words[0]));
  CheckRunnable(File, Words[0]);

  // argv: the file to run, then the words as given (argv[0] stays the word).
  std::vector<gchar*> Argv;
  Argv.push_back(const_cast<gchar*>(File.c_str()));
  for (const std::string& Word : Words)
    Argv.push_back(const_cast<gchar*>(Word.c_str()));
  Argv.push_back(nullptr);
  // Leaving descriptors open lets GLib start the child with posix_spawn:
  // no copy of our page tables for every ps, which was most of a tick's own
  // cost. It hands the child nothing new: GTK and GLib open their
  // descriptors close-on-exec.
  const GSpawnFlags Flags = static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO
                                                     | G_SPAWN_LEAVE_DESCRIPTORS_OPEN
                                                     | (Capture ? 0 : G_SPAWN_CHILD_INHERITS_STDIN));

  GError* Error = nullptr;
  if (!Wait && !Capture) {
    if (!g_spawn_async(nullptr, Argv.data(), nullptr, Flags, nullptr, nullptr, nullptr, &Error)) {
      std::unique_ptr<GError, decltype(&g_error_free)> Owned(Error, g_error_free);
      ThrowSpawnError(Error, Words[0]);
    }
    return {};
  }

  gchar* Out = nullptr;
  gchar* Err = nullptr;
  int Status = 0;
  const bool Started = g_spawn_sync(nullptr, Argv.data(), nullptr, Flags, nullptr, nullptr,
                                    Capture ? &Out : nullptr, Capture ? &Err : nullptr,
                                    &Status, &Error);
  TText OwnedOut(Out, g_free);
  TText OwnedErr(Err, g_free);
  if (!Started) {
    std::unique_ptr<GError, decltype(&g_error_free)> Owned(Error, g_error_free);
    ThrowSpawnError(Error, Words[0]);
  }
  CheckWaitStatus(Status, Words[0]);
  return Capture && Out ? SplitLines(Out) : std::vector<std::string>{};
}
