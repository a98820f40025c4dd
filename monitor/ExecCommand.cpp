#include "monitor/ExecCommand.h"

#include "monitor/CommandLine.h"
#include "text/TextLines.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace {

using TText = std::unique_ptr<gchar, decltype(&g_free)>;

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



// Variables that make ps print another format than the default one the
// process names are cut from; no other program we run reads them.
const char* const DroppedVariables[] = {"PS_FORMAT", "PS_PERSONALITY", "CMD_ENV"};

std::vector<char*> ChildEnvironment()
{
  std::vector<char*> Result;
  for (char** Entry = environ; *Entry; ++Entry) {
    bool Dropped = false;
    for (const char* Name : DroppedVariables) {
      const size_t Length = std::strlen(Name);
      Dropped = Dropped || (std::strncmp(*Entry, Name, Length) == 0 && (*Entry)[Length] == '=');
    }
    if (!Dropped)
      Result.push_back(*Entry);
  }
  Result.push_back(nullptr);
  return Result;
}

// Closes a descriptor once, when its owner goes.
class TDescriptor {
public:
  explicit TDescriptor(int Fd = -1) : Fd(Fd) {}
  ~TDescriptor() { Close(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return Fd; }
  void Reset(int NewFd)
  {
    Close();
    Fd = NewFd;
  }
  void Close()
  {
    if (Fd >= 0)
      close(Fd);
    Fd = -1;
  }

private:
  int Fd;
};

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

// The child runs in a process group of its own, so that one that overruns
// is ended together with whatever it started. posix_spawn, not GLib's
// spawn: GLib can give the child its own group only through a setup
// function, which makes it fork a copy of our page tables for every ps.
pid_t Start(const std::string& File, std::vector<gchar*>& Argv, bool Capture, int Out, int Err,
            const std::string& Program)
{
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Capture) {
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Err, STDERR_FILENO);
  }
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t None, Defaults;
  sigemptyset(&None);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&Attributes, &None);
  posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  posix_spawnattr_setpgroup(&Attributes, 0);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK
                                            | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> Environment = ChildEnvironment();
  pid_t Pid = 0;
  const int Error = posix_spawn(&Pid, File.c_str(), &Actions, &Attributes, Argv.data(),
                                Environment.data());
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error == EAGAIN || Error == ENOMEM)
    throw std::runtime_error("Failed to Fork process");
  if (Error != 0)
    throw std::runtime_error("Command " + Quoted(Program) + " cannot be executed: " + g_strerror(Error));
  return Pid;
}

// Reads what is there on Fd into Into (when given); false at its end.
bool Drain(int Fd, std::string* Into)
{
  char Buffer[16384];
  const ssize_t Count = read(Fd, Buffer, sizeof Buffer);
  if (Count < 0)
    return errno == EINTR || errno == EAGAIN;
  if (Into)
    Into->append(Buffer, static_cast<size_t>(Count));
  return Count > 0;
}

// Waits for the child and for the end of its output, up to the deadline.
// True with the child's status when both came in time.
bool Collect(pid_t Pid, TDescriptor& Out, TDescriptor& Err, std::string& Output, gint64 Deadline,
             int& Status)
{
  // A descriptor that is readable when the child has ended; without one
  // (kernels before 5.3) the wait is polled.
  TDescriptor Ended(static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)));
  bool Exited = false;
  for (;;) {
    if (!Exited && waitpid(Pid, &Status, WNOHANG) == Pid)
      Exited = true;
    if (Exited && Out.Get() < 0 && Err.Get() < 0)
      return true;
    const gint64 Left = Deadline - g_get_monotonic_time();
    if (Left <= 0)
      return false;
    pollfd Watched[3];
    nfds_t Count = 0;
    for (int Fd : {Out.Get(), Err.Get(), Exited ? -1 : Ended.Get()})
      if (Fd >= 0)
        Watched[Count++] = {Fd, POLLIN, 0};
    int Wait = static_cast<int>((Left + 999) / 1000);
    if (!Exited && Ended.Get() < 0)
      Wait = std::min(Wait, 10);
    if (poll(Watched, Count, Wait) < 0 && errno != EINTR)
      return false;
    for (nfds_t I = 0; I < Count; ++I) {
      if (Watched[I].revents == 0 || Watched[I].fd == Ended.Get())
        continue;
      TDescriptor& Stream = Watched[I].fd == Out.Get() ? Out : Err;
      if (!Drain(Stream.Get(), &Stream == &Out ? &Output : nullptr))
        Stream.Close();
    }
  }
}

} // namespace

std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Wait, bool Capture,
                                     int TimeLimitMs)
{
  const std::vector<std::string> Words = SplitCommandLine(CommandLine);
  if (Words.empty())
    throw std::runtime_error("Cannot execute empty command-line");
  const char* Path = g_getenv("PATH");
  const std::string File = FindProgram(Words[0], Path ? Path : "");
  if (File.empty())
    throw std::runtime_error("Executable not found: " + Quoted(Words[0]));
  CheckRunnable(File, Words[0]);

  // argv: the words as given (argv[0] stays the word); File is what runs.
  std::vector<gchar*> Argv;
  for (const std::string& Word : Words)
    Argv.push_back(const_cast<gchar*>(Word.c_str()));
  Argv.push_back(nullptr);

  if (!Wait && !Capture) {
    // Nobody waits for it: GLib starts it through a short-lived middle child,
    // so that it is never left a zombie of ours.
    std::vector<gchar*> GArgv{const_cast<gchar*>(File.c_str())};
    GArgv.insert(GArgv.end(), Argv.begin(), Argv.end());
    GError* Error = nullptr;
    const GSpawnFlags Flags = static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO
                                                       | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, GArgv.data(), nullptr, Flags, nullptr, nullptr, nullptr, &Error)) {
      std::unique_ptr<GError, decltype(&g_error_free)> Owned(Error, g_error_free);
      throw std::runtime_error("Command " + Quoted(Words[0]) + " cannot be executed: " + Error->message);
    }
    return {};
  }

  TDescriptor OutRead, OutWrite, ErrRead, ErrWrite;
  if (Capture) {
    OpenPipe(OutRead, OutWrite, Words[0]);
    OpenPipe(ErrRead, ErrWrite, Words[0]);
  }
  const gint64 Deadline = g_get_monotonic_time() + gint64{TimeLimitMs} * 1000;
  const pid_t Pid = Start(File, Argv, Capture, OutWrite.Get(), ErrWrite.Get(), Words[0]);
  OutWrite.Close();
  ErrWrite.Close();

  std::string Output;
  int Status = 0;
  if (!Collect(Pid, OutRead, ErrRead, Output, Deadline, Status)) {
    // Overran: the child and everything it started in its group go.
    kill(-Pid, SIGKILL);
    kill(Pid, SIGKILL);
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    const std::string Limit = TimeLimitMs % 1000 == 0 ? std::to_string(TimeLimitMs / 1000) + " s"
                                                      : std::to_string(TimeLimitMs) + " ms";
    throw std::runtime_error("Command " + Quoted(Words[0]) + " did not end within " + Limit
                             + " and was stopped");
  }
  CheckWaitStatus(Status, Words[0]);
  return Capture ? SplitLines(Output) : std::vector<std::string>{};
}
