#include "monitor/ChildWatch.h"

#include "monitor/CommandStop.h"

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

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

// Whether the child has ended, without reaping it.
bool HasEnded(pid_t Pid)
{
  siginfo_t Info{};
  return waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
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

} // namespace

void TDescriptor::Reset(int NewFd)
{
  if (Fd >= 0)
    close(Fd);
  Fd = NewFd;
}

int TDescriptor::Release()
{
  const int Was = Fd;
  Fd = -1;
  return Was;
}

TChildWatch::TChildWatch(pid_t Pid, int Out, int Err) : Pid(Pid), Ended(PidfdOpen(Pid)), Out(Out), Err(Err) {}

TChildWatch::~TChildWatch()
{
  if (!Reaped)
    End();
}

TChildEnd TChildWatch::Watch(std::string& Output, const TCommandLimits& Limits, GCancellable* Stop)
{
  const TStopPoll Stopping(Stop);
  const gint64 Start = g_get_monotonic_time();
  const gint64 HardDeadline = Start + gint64{Limits.HardMs} * 1000;
  gint64 LastProgress = Start;
  long long Ticks = CpuTicks(Pid);
  bool Exited = false;
  for (;;) {
    if (Stopping.Stopped())
      return TChildEnd::Stopped;
    Exited = Exited || HasEnded(Pid);
    if (Exited && Out.Get() < 0 && Err.Get() < 0)
      return TChildEnd::Finished;
    const gint64 Now = g_get_monotonic_time();
    if (Now >= HardDeadline)
      return TChildEnd::Overran;
    // Working is progress, and so is output.
    const long long TicksNow = Exited ? -1 : CpuTicks(Pid);
    if (TicksNow > Ticks) {
      Ticks = TicksNow;
      LastProgress = Now;
    }
    if (Now - LastProgress >= gint64{Limits.QuietMs} * 1000)
      return TChildEnd::Quiet;
    // An ended child's pidfd stays readable: watched after the end, it
    // would turn the wait for what holds the output into a busy loop.
    pollfd Watched[4];
    nfds_t Count = 0;
    for (int Fd : {Out.Get(), Err.Get(), Exited ? -1 : Ended.Get(), Stopping.Fd()})
      if (Fd >= 0)
        Watched[Count++] = {Fd, POLLIN, 0};
    // Wake now and then to look at the processor time; without a pidfd
    // (kernels before 5.3) that is also how the end is seen.
    const gint64 Next = std::min(HardDeadline, LastProgress + gint64{Limits.QuietMs} * 1000);
    const int Wait =
        static_cast<int>(std::clamp<gint64>((Next - Now + 999) / 1000, 0, Ended.Get() >= 0 ? 250 : 10));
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

int TChildWatch::Reap()
{
  int Status = 0;
  pid_t Got;
  do
    Got = waitpid(Pid, &Status, 0);
  while (Got < 0 && errno == EINTR);
  if (Got != Pid)
    throw std::runtime_error(std::string("Failed to wait for a command: ") + g_strerror(errno));
  Reaped = true;
  return Status;
}

// One stuck in the kernel may take a while to die: after a bound, GLib's
// main loop reaps it whenever it ends.
void TChildWatch::End() noexcept
{
  // Not reaped yet, ended or not: its group is still ours.
  kill(-Pid, SIGKILL);
  try {
    EndPipeHolders({Out.Get(), Err.Get()});
  } catch (const std::exception&) {
    // No memory to look: the group at least has ended.
  }
  const gint64 Until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!HasEnded(Pid) && g_get_monotonic_time() < Until) {
    pollfd Watched{Ended.Get(), POLLIN, 0};
    if (Ended.Get() < 0 || poll(&Watched, 1, 100) < 0)
      g_usleep(10 * 1000);
  }
  Reaped = true;
  if (HasEnded(Pid)) {
    int Status = 0;
    waitpid(Pid, &Status, 0);
    return;
  }
  g_child_watch_add(Pid, [](GPid, gint, gpointer) {}, nullptr);
}
