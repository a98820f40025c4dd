// Checks on a loaded machine, as the program makes them: the real ps beside
// 10,000 extra processes while two processes keep both cores busy, every
// five seconds after the last check ended. A game started and ended
// meanwhile must be noticed within two checks each way, and no check may
// fail: a slow ps is no hung ps. xfconf-query is a stand-in that records
// what it is told, so no desktop is needed.
//   LoadTick [extra processes] [checks]
#include "monitor/MonitorTick.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Starts Argv in the process group Group (0: a new one led by it).
pid_t Spawn(const std::vector<std::string>& Argv, pid_t Group)
{
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setpgroup(&Attributes, Group);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> Args;
  for (const std::string& Arg : Argv)
    Args.push_back(const_cast<char*>(Arg.c_str()));
  Args.push_back(nullptr);
  pid_t Pid = -1;
  if (posix_spawn(&Pid, Args[0], &Actions, &Attributes, Args.data(), environ) != 0)
    Pid = -1;
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  return Pid;
}

void Write(const std::string& Path, const std::string& Text, int Mode)
{
  g_file_set_contents(Path.c_str(), Text.c_str(), -1, nullptr);
  g_chmod(Path.c_str(), Mode);
}

std::string Copy(const std::string& From, const std::string& To)
{
  gchar* Bytes = nullptr;
  gsize Length = 0;
  g_file_get_contents(From.c_str(), &Bytes, &Length, nullptr);
  g_file_set_contents(To.c_str(), Bytes, static_cast<gssize>(Length), nullptr);
  g_free(Bytes);
  g_chmod(To.c_str(), 0755);
  return To;
}

} // namespace

int main(int argc, char** argv)
{
  const int Extra = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int Checks = argc > 2 ? std::atoi(argv[2]) : 9;
  const int GameStarts = 2, GameEnds = 5; // before these checks
  gchar* Made = g_dir_make_tmp("tarvelin-load-XXXXXX", nullptr);
  const std::string Dir = Made;
  g_free(Made);

  // The stand-in settings tool: compositing is on, switches are noted.
  const std::string Notes = Dir + "/switches";
  Write(Dir + "/xfconf-query",
        "#!/bin/sh\ncase \"$*\" in *\" -s \"*) echo \"$*\" >> '" + Notes + "';; *\" -p \"*) echo true;; esac\n", 0755);
  const char* Path = g_getenv("PATH");
  g_setenv("PATH", (Dir + ":" + (Path ? Path : "/usr/bin:/bin")).c_str(), TRUE);

  // The crowd, in one process group, and the two busy processes in another.
  const std::string Sleeper = Copy("/bin/sleep", Dir + "/crowd");
  pid_t Crowd = 0;
  for (int I = 0; I < Extra; ++I) {
    const pid_t Pid = Spawn({Sleeper, "900"}, Crowd);
    if (Pid < 0) {
      std::fprintf(stderr, "could start only %d extra processes\n", I);
      break;
    }
    if (Crowd == 0)
      Crowd = Pid;
  }
  pid_t Hogs = 0;
  for (int I = 0; I < 2; ++I) {
    const pid_t Pid = Spawn({"/bin/sh", "-c", "while :; do :; done"}, Hogs);
    if (Hogs == 0)
      Hogs = Pid;
  }
  char Token[16];
  std::snprintf(Token, sizeof Token, "ld%06x", g_random_int() & 0xffffff);
  const std::string Game = Copy("/bin/sleep", Dir + "/" + Token);

  TSystemCommandRunner Runner;
  TGameMode Mode;
  int Errors = 0, Activated = -1, Deactivated = -1;
  pid_t GamePid = -1;
  std::vector<double> Seconds;
  for (int Check = 0; Check < Checks; ++Check) {
    if (Check == GameStarts)
      GamePid = Spawn({Game, "900"}, 0);
    if (Check == GameEnds && GamePid > 0) {
      kill(GamePid, SIGKILL);
      waitpid(GamePid, nullptr, 0);
    }
    const gint64 Start = g_get_monotonic_time();
    const TTickReport Report = CheckForGames(Mode, {Token}, Runner);
    Seconds.push_back((g_get_monotonic_time() - Start) / 1e6);
    if (Report.Error) {
      ++Errors;
      std::printf("check %d failed: %s\n", Check, Report.Error->c_str());
    }
    for (const std::string& Line : Report.LogLines) {
      if (Line.find("Активация") != std::string::npos && Activated < 0)
        Activated = Check;
      if (Line.find("Деактивация") != std::string::npos && Deactivated < 0)
        Deactivated = Check;
    }
    g_usleep(5 * G_USEC_PER_SEC);
  }
  kill(-Crowd, SIGKILL);
  kill(-Hogs, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  std::system(("rm -rf '" + Dir + "'").c_str());

  std::sort(Seconds.begin(), Seconds.end());
  std::printf("%d extra processes, 2 busy: %d checks, slowest %.2f s, median %.2f s; game seen at check %d "
              "(started before %d), its end at check %d (ended before %d); %d failed\n",
              Extra, Checks, Seconds.back(), Seconds[Seconds.size() / 2], Activated, GameStarts, Deactivated,
              GameEnds, Errors);
  const bool Noticed = Activated >= GameStarts && Activated < GameStarts + 2 && Deactivated >= GameEnds
                       && Deactivated < GameEnds + 2;
  const bool Passed = Errors == 0 && Noticed;
  std::printf("%d passed, %d failed\n", Passed ? 1 : 0, Passed ? 0 : 1);
  return Passed ? 0 : 1;
}
