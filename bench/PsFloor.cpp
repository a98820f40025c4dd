// The floor of a whole tick: a bare "ps -A" started by this small separate
// process (no GTK, few pages to copy or map), its output read through a pipe
// and dropped. For each line on its standard input it runs ps once and
// answers with one line: the CPU seconds that run cost, its own and ps's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace {

double CpuSeconds(int Who)
{
  rusage Usage{};
  getrusage(Who, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec)
         + static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) * 1e-6;
}

bool RunPs()
{
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  char Ps[] = "ps", All[] = "-A";
  char* Argv[] = {Ps, All, nullptr};
  pid_t Child = 0;
  const int Error = posix_spawnp(&Child, "ps", &Actions, nullptr, Argv, environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  char Buffer[1 << 16];
  ssize_t Read;
  while ((Read = read(Pipe[0], Buffer, sizeof Buffer)) != 0)
    if (Read < 0 && errno != EINTR)
      break;
  close(Pipe[0]);
  if (Error != 0)
    return false;
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0)
    if (errno != EINTR)
      return false;
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

} // namespace

int main()
{
  char Line[64];
  while (std::fgets(Line, sizeof Line, stdin)) {
    const double Start = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
    if (!RunPs())
      return 1;
    std::printf("%.9f\n", CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - Start);
    std::fflush(stdout);
  }
  return 0;
}
