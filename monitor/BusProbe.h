#pragma once
#include <functional>
#include <string>

// What a session bus address leads to now.
enum class TBusState {
  Running, // a bus answers there: its session may still run
  Ended,   // nothing listens there, or another bus than the one named
  Unknown, // no answer in time, a refusal, or an address that is not tried
};

// Whether the session bus at an address still runs.
using TBusProbe = std::function<TBusState(const std::string& Address)>;

// Connects to Address as a client of that bus does, within LimitMs, and
// leaves at once. A bus that answers with another guid than the address
// names is a new one in the old one's place. Only unix and tcp addresses
// are tried: an "autolaunch:" one would start a bus for the asking.
TBusState SessionBusState(const std::string& Address, int LimitMs = 2000);
