#pragma once
#include <gio/gio.h>

#include <stdexcept>
#include <string>
#include <vector>

// How long a command may take. One that makes no progress (neither prints
// nor uses the processor) for QuietMs, or runs past HardMs, is stopped: a
// stuck ps or xfconf-query never holds up the program, while a ps that is
// only slow on a loaded machine beside thousands of processes goes on.
// Both take some 20 ms on an idle desktop.
struct TCommandLimits {
  int QuietMs = 5000;
  int HardMs = 30000;
};

// A command that was stopped before it ended, by its limits or by its
// stop: what it did is unknown.
class TCommandStopped : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Runs a command line directly (never through a shell) and waits for it.
// ps runs in the C.UTF-8 locale, so that it prints names as they are
// whatever the session's locale; every other program keeps the user's.
// With Capture the child's standard output comes back split into lines, its
// standard error is read and dropped and its standard input is empty;
// without it the child shares our standard streams.
// Throws std::runtime_error when the command cannot be found or started, and
// when it ends with a non-zero status or by a signal; TCommandStopped when it
// was stopped, together with everything it started, whatever session those
// moved to, as long as they hold its output open. A Stop cancelled already
// starts nothing.
std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Capture,
                                     const TCommandLimits& Limits = {}, GCancellable* Stop = nullptr);

// What the monitor and the picker need of ExecCommand, so their logic can be
// driven by a fake in tests.
class TCommandRunner {
public:
  virtual ~TCommandRunner() = default;
  virtual std::vector<std::string> Run(const std::string& CommandLine, bool Capture) = 0;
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
  TCommandLimits Limits;
  // Lets another thread end the command under way: the way out does not
  // wait for a check's command. Reset it once that check has been joined.
  GCancellable* const Stopping = g_cancellable_new();
};
