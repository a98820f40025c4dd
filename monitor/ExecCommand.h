#pragma once
#include <string>
#include <vector>

// Runs a command line directly (never through a shell). With Capture the
// child's standard output comes back split into lines, its standard error is
// read and dropped and its standard input is empty; without it the child
// shares our standard streams. Capture implies waiting for the child.
// Throws std::runtime_error when the command cannot be found or started, and
// when it ends with a non-zero status or by a signal.
// A waited-for command that has not ended (and closed its output) within the
// time limit is killed together with everything it started, and reported as
// an error like any failing command: a stuck ps or xfconf-query never
// freezes the program. Both take some 20 ms.
constexpr int CommandTimeLimitMs = 3000;
std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Wait, bool Capture,
                                     int TimeLimitMs = CommandTimeLimitMs);

// What the monitor and the picker need of ExecCommand, so their logic can be
// driven by a fake in tests. Always waits.
class TCommandRunner {
public:
  virtual ~TCommandRunner() = default;
  virtual std::vector<std::string> Run(const std::string& CommandLine, bool Capture) = 0;
};

class TSystemCommandRunner : public TCommandRunner {
public:
  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    return ExecCommand(CommandLine, true, Capture);
  }
};
