#pragma once
#include <functional>
#include <optional>
#include <string>

// Keeps a tick that fails the same way every five seconds (ps missing,
// xfconf-query failing) from opening the same dialog again and again, over a
// full-screen game as like as not. An error whose message is the last one let
// through is kept quiet until a tick runs without an error or the list is
// applied again; a different message goes through at once.
class TTickErrors {
public:
  // Runs Tick. An error it raises propagates unless it repeats the last one
  // shown; a run without an error forgets that one. While Busy says that no
  // dialog can show an error now (one is open already), an error still
  // propagates but does not count as shown.
  void Run(const std::function<void()>& Tick, const std::function<bool()>& Busy = nullptr);
  // The list was applied: the next error goes through, whatever it says.
  void Forget() { LastShown.reset(); }

private:
  std::optional<std::string> LastShown;
};
