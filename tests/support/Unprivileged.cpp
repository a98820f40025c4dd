/*
 * Forks a child that gives up root, runs Work and writes its text into a pipe; the parent reads to
 * end of file and only then reaps the child.
 */
#include "tests/support/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

std::string AsUnprivileged(const std::function<std::string()>& Work)
{
  int Pipe[2];
  if (pipe(Pipe) != 0)
    throw std::runtime_error("no pipe");
  const pid_t Child = fork();
  if (Child < 0)
    throw std::runtime_error("no fork");
  if (Child == 0) {
    close(Pipe[0]);
    std::string Result;
    const uid_t Nobody = 65534;
    // The order matters: once the uid is no longer 0, the process may not change its groups or
    // gid.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) {
      Result = "could not become unprivileged";
    } else {
      try {
        Result = Work();
      } catch (const std::exception& Error) {
        Result = Error.what();
      }
    }
    const char* Data = Result.data();
    for (size_t Left = Result.size(); Left > 0;) {
      const ssize_t Written = write(Pipe[1], Data, Left);
      if (Written <= 0)
        break;
      Data += Written;
      Left -= static_cast<size_t>(Written);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which must not
    // run or flush twice.
    _exit(0);
  }
  // While the parent held this write end open, its read loop would never see end of file.
  close(Pipe[1]);
  std::string Result;
  char Buffer[4096];
  for (ssize_t Read; (Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Result.append(Buffer, static_cast<size_t>(Read));
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Result;
}
