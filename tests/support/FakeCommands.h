#pragma once
#include "monitor/ExecCommand.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The header line of "ps -A".
extern const char* const PsHeader;

// A "ps -A" listing of Names, one process each, in order: the header, then
// the PID, TTY and TIME columns as procps prints them and the name.
std::vector<std::string> PsListing(const std::vector<std::string>& Names, const std::string& Header = PsHeader);

// Plays ps and xfconf-query wherever the monitor or the picker runs without
// the real commands: unit tests, GUI tests, the soak, the fuzzers and the
// benchmarks. "ps -A" lists Running; the compositor commands succeed or fail
// as told, and those that work read and write Setting as xfconf would; the
// do-not-disturb commands likewise DoNotDisturb. Every command is recorded;
// any other command fails as a missing program would.
// A check runs it on a thread of its own: while one may be under way, a
// test only flips the failures and asks Runs and CommandLines; the rest is
// set and read between checks.
class TFakeCommands : public TCommandRunner {
public:
  struct TCall {
    std::string CommandLine;
    bool Capture;
    bool Threw;
  };

  static const char* const PsError;         // what a failing ps throws
  static const char* const CompositorError; // what a failing xfconf-query throws

  std::vector<std::string> Running;                // one name per process, repeats allowed
  std::string Header = PsHeader;                   // the listing's first line
  std::optional<std::vector<std::string>> Output;  // when set, ps prints exactly this
  std::atomic<bool> PsFails{false};
  std::atomic<bool> OffFails{false};
  std::atomic<bool> OnFails{false};
  std::atomic<bool> ReadFails{false}; // reading the setting, and listing the channel
  // The compositing setting: "true", "false", or "" when never set.
  std::string Setting = "true";
  // xfce4-notifyd's do-not-disturb, alike; every command of its channel
  // fails while NotifyFails.
  std::string DoNotDisturb;
  std::atomic<bool> NotifyFails{false};

  std::vector<TCall> Calls; // every command run, in order
  // When set, each switch that worked joins it as "cmd: off" or "cmd: on",
  // so a test can put log lines on the same timeline.
  std::vector<std::string>* Timeline = nullptr;

  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override;

  // While held, "ps -A" waits until it is released: a ps that takes its
  // time. A wait ends by itself after ten seconds, so that a test of work
  // wrongly done on the window's thread fails instead of hanging.
  void HoldPs();
  void ReleasePs();
  // How many ps runs wait at the hold now.
  size_t PsHeld() const;

  // How many times CommandLine was run.
  size_t Runs(const std::string& CommandLine) const;
  std::vector<std::string> CommandLines() const;

private:
  std::vector<std::string> RunDoNotDisturb(const std::string& CommandLine, bool Capture);
  mutable std::mutex Lock; // over Calls, Setting, DoNotDisturb and Timeline while a command runs
  mutable std::mutex GateLock; // over Held and Waiting
  std::condition_variable Gate;
  bool Held = false;
  size_t Waiting = 0;
};
