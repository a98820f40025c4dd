#pragma once
#include <string>

// The marker's name; earlier versions kept it as it is beside the program.
extern const char* const HeldMarkerName;

// Where the marker of a compositing hold lives and what it says. Each session
// (its display and its session bus, each with its own settings daemon) has a
// marker of its own in the user's state folder, so that a start in that
// session heals it from any folder, and never another session's.
struct THeldMarker {
  std::string Path;   // "" keeps no marker
  std::string Text;   // what it says, for a person who finds it
  std::string Legacy; // a marker an earlier version left beside the program, honoured once; "" for none
};

// The marker of the session on Display and BusAddress (nullptr: unset).
// StateHome is $XDG_STATE_HOME: unset, empty or relative (which the XDG rules
// say to ignore) means Home/.local/state. ProgramDir ends in "/", or is ""
// for no legacy marker.
THeldMarker HeldMarkerFor(const char* StateHome, const std::string& Home, const char* Display,
                          const char* BusAddress, const std::string& ProgramDir);

// The running session's marker, from its environment.
THeldMarker SessionHeldMarker(const std::string& ProgramDir);
