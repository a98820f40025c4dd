#pragma once
#include "monitor/ChildWatch.h"

#include <gio/gio.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command that was stopped before it ended, by its limits or by its
// stop: what it did is unknown.
class TCommandStopped : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How a command's environment differs from the program's own.
struct TCommandEnvironment {
  std::vector<std::pair<std::string, std::string>> Set;
  std::vector<std::string> Unset;
};

// Runs a command line directly (never through a shell) and waits for it,
// in the program's environment changed as Environment says.
// With Capture the child's standard output comes back split into lines, its
// standard error is read and dropped and its standard input is empty;
// without it the child shares our standard streams.
// Throws std::runtime_error when the command cannot be found or started, and
// when it ends with a non-zero status or by a signal; TCommandStopped when it
// was stopped, together with everything it started, whatever session those
// moved to, as long as they hold its output open. A Stop cancelled already
// starts nothing.
std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Capture,
                                     const TCommandLimits& Limits = {}, GCancellable* Stop = nullptr,
                                     const TCommandEnvironment& Environment = {});

// What the monitor and the picker need of ExecCommand, so their logic can be
// driven by a fake in tests.
class TCommandRunner {
public:
  virtual ~TCommandRunner() = default;
  virtual std::vector<std::string> Run(const std::string& CommandLine, bool Capture) = 0;
  // A command that needs an environment of its own (ps); a fake, which
  // starts nothing, takes it as a plain Run.
  virtual std::vector<std::string> RunIn(const TCommandEnvironment&, const std::string& CommandLine, bool Capture)
  {
    return Run(CommandLine, Capture);
  }
};

class TSystemCommandRunner : public TCommandRunner {
public:
  TSystemCommandRunner() = default;
  ~TSystemCommandRunner() override { g_object_unref(Stopping); }
  TSystemCommandRunner(const TSystemCommandRunner&) = delete;
  TSystemCommandRunner& operator=(const TSystemCommandRunner&) = delete;

  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    return ExecCommand(CommandLine, Capture, Limits, Stopping);
  }
  std::vector<std::string> RunIn(const TCommandEnvironment& Environment, const std::string& CommandLine,
                                 bool Capture) override
  {
    return ExecCommand(CommandLine, Capture, Limits, Stopping, Environment);
  }
  TCommandLimits Limits;
  // Lets another thread end the command under way: the way out does not
  // wait for a check's command. Reset it once that check has been joined.
  GCancellable* const Stopping = g_cancellable_new();
};
