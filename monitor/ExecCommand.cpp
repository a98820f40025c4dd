#include "monitor/ExecCommand.h"

#include "monitor/CommandLine.h"
#include "monitor/CommandStop.h"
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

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
            const TCommandEnvironment& Change, const std::string& Program)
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
  const TEnvironment Environment = ChildEnvironment(Change);
  pid_t Pid = 0;
  const int Error = posix_spawn(&Pid, File.c_str(), &Actions, &Attributes, Argv.data(), Environment.get());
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

// Processor time the process has used, in clock ticks; -1 once it is gone.
long long CpuTicks(pid_t Pid)
{
  gchar* Stat = nullptr;
  if (!g_file_get_contents(("/proc/" + std::to_string(Pid) + "/stat").c_str(), &Stat, nullptr, nullptr))
    return -1;
  // After the name in parentheses: state, then utime and stime are the
  // 12th and 13th fields.
  const char* Fields = std::strrchr(Stat, ')');
  unsigned long long User = 0, System = 0;
  const bool Read = Fields && std::sscanf(Fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                                          &User, &System) == 2;
  g_free(Stat);
  return Read ? static_cast<long long>(User + System) : -1;
}

// Whether the child has ended. It is not reaped: until it is, its process
// id and its group's cannot be given to another process, so signalling them
// stays safe.
bool HasEnded(pid_t Pid)
{
  siginfo_t Info{};
  return waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
}

enum class TEnd { Finished, Quiet, Overran, Stopped };

// Watches the child until it has ended and closed its output, or until it
// must be stopped: by Stop, by making no progress for Limits.QuietMs, or by
// running past Limits.HardMs.
TEnd Watch(pid_t Pid, int Ended, TDescriptor& Out, TDescriptor& Err, std::string& Output,
           const TCommandLimits& Limits, GCancellable* Stop)
{
  const TStopPoll Stopping(Stop);
  const gint64 Start = g_get_monotonic_time();
  const gint64 HardDeadline = Start + gint64{Limits.HardMs} * 1000;
  gint64 LastProgress = Start;
  long long Ticks = CpuTicks(Pid);
  bool Exited = false;
  for (;;) {
    if (Stopping.Stopped())
      return TEnd::Stopped;
    Exited = Exited || HasEnded(Pid);
    if (Exited && Out.Get() < 0 && Err.Get() < 0)
      return TEnd::Finished;
    const gint64 Now = g_get_monotonic_time();
    if (Now >= HardDeadline)
      return TEnd::Overran;
    // Working is progress, and so is output.
    const long long TicksNow = Exited ? -1 : CpuTicks(Pid);
    if (TicksNow > Ticks) {
      Ticks = TicksNow;
      LastProgress = Now;
    }
    if (Now - LastProgress >= gint64{Limits.QuietMs} * 1000)
      return TEnd::Quiet;
    pollfd Watched[4];
    nfds_t Count = 0;
    for (int Fd : {Out.Get(), Err.Get(), Exited ? -1 : Ended, Stopping.Fd()})
      if (Fd >= 0)
        Watched[Count++] = {Fd, POLLIN, 0};
    // Wake now and then to look at the processor time; without a pidfd
    // (kernels before 5.3) that is also how the end is seen.
    const gint64 Next = std::min(HardDeadline, LastProgress + gint64{Limits.QuietMs} * 1000);
    const int Wait = static_cast<int>(std::clamp<gint64>((Next - Now + 999) / 1000, 0, Ended >= 0 ? 250 : 10));
    if (poll(Watched, Count, Wait) < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(std::string("Failed to wait for a command: ") + g_strerror(errno));
    }
    // The end and the stop are seen at the top of the loop.
    for (nfds_t I = 0; I < Count; ++I) {
      if (Watched[I].revents == 0 || (Watched[I].fd != Out.Get() && Watched[I].fd != Err.Get()))
        continue;
      TDescriptor& Stream = Watched[I].fd == Out.Get() ? Out : Err;
      if (!Drain(Stream.Get(), &Stream == &Out ? &Output : nullptr))
        Stream.Close();
      LastProgress = g_get_monotonic_time();
    }
  }
}

int PidfdOpen(pid_t Pid)
{
  return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
}

// Ends every process that still holds one of the pipes open, whatever group
// or session it moved to (a daemon that called setsid, say): found by the
// pipe in its descriptors, then signalled through a pidfd opened before the
// second look, so a process id given to another meanwhile is never hit.
void EndPipeHolders(const std::vector<int>& Pipes)
{
  std::vector<std::string> Links;
  for (int Fd : Pipes) {
    struct stat Info;
    if (Fd >= 0 && fstat(Fd, &Info) == 0)
      Links.push_back("pipe:[" + std::to_string(Info.st_ino) + "]");
  }
  if (Links.empty())
    return;
  const auto Holds = [&](const std::string& Process) {
    GDir* Fds = g_dir_open(("/proc/" + Process + "/fd").c_str(), 0, nullptr);
    if (!Fds)
      return false;
    bool Found = false;
    while (const gchar* Name = g_dir_read_name(Fds)) {
      gchar* Target = g_file_read_link(("/proc/" + Process + "/fd/" + Name).c_str(), nullptr);
      Found = Target && std::find(Links.begin(), Links.end(), Target) != Links.end();
      g_free(Target);
      if (Found)
        break;
    }
    g_dir_close(Fds);
    return Found;
  };
  GDir* Processes = g_dir_open("/proc", 0, nullptr);
  if (!Processes)
    return;
  const std::string Self = std::to_string(getpid());
  while (const gchar* Name = g_dir_read_name(Processes)) {
    if (!g_ascii_isdigit(Name[0]) || Name == Self || !Holds(Name))
      continue;
    TDescriptor Process(PidfdOpen(static_cast<pid_t>(std::atol(Name))));
    if (Process.Get() >= 0 && Holds(Name))
      syscall(SYS_pidfd_send_signal, Process.Get(), SIGKILL, nullptr, 0);
  }
  g_dir_close(Processes);
}

// Reaps a child that was killed. One stuck in the kernel may take a while to
// die: after a bound, GLib's main loop reaps it whenever it ends.
void Reap(pid_t Pid, int Ended)
{
  const gint64 Until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!HasEnded(Pid) && g_get_monotonic_time() < Until) {
    pollfd Watched{Ended, POLLIN, 0};
    if (Ended < 0 || poll(&Watched, 1, 100) < 0)
      g_usleep(10 * 1000);
  }
  if (HasEnded(Pid)) {
    int Status = 0;
    waitpid(Pid, &Status, 0);
    return;
  }
  g_child_watch_add(Pid, [](GPid, gint, gpointer) {}, nullptr);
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
  if (g_cancellable_is_cancelled(Stop))
    throw TCommandStopped("Command " + Quoted(Words[0]) + " was stopped");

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
  OutWrite.Close();
  ErrWrite.Close();
  // Readable when the child has ended.
  TDescriptor Ended(PidfdOpen(Pid));

  std::string Output;
  TEnd End = TEnd::Stopped;
  try {
    End = Watch(Pid, Ended.Get(), OutRead, ErrRead, Output, Limits, Stop);
  } catch (...) {
    kill(-Pid, SIGKILL);
    Reap(Pid, Ended.Get());
    throw;
  }
  if (End == TEnd::Finished) {
    int Status = 0;
    waitpid(Pid, &Status, 0);
    CheckWaitStatus(Status, Words[0]);
    return Capture ? SplitLines(Output) : std::vector<std::string>{};
  }
  // The child, ended or not, is not reaped yet: its group is still ours.
  kill(-Pid, SIGKILL);
  EndPipeHolders({OutRead.Get(), ErrRead.Get()});
  Reap(Pid, Ended.Get());
  switch (End) {
  case TEnd::Quiet:
    throw TCommandStopped("Command " + Quoted(Words[0]) + " made no progress for " + Milliseconds(Limits.QuietMs)
                          + " and was stopped");
  case TEnd::Overran:
    throw TCommandStopped("Command " + Quoted(Words[0]) + " did not end within " + Milliseconds(Limits.HardMs)
                          + " and was stopped");
  default:
    throw TCommandStopped("Command " + Quoted(Words[0]) + " was stopped");
  }
}
