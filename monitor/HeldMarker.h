#pragma once
#include "desktop/UserFolder.h"

#include <optional>
#include <string>

// The marker's name; earlier versions kept it as it is beside the program.
extern const char* const HeldMarkerName;

// The records a marker holds: the session it belongs to.
extern const char* const MarkerDisplayKey;
extern const char* const MarkerBusKey;

// Where the marker of a compositing hold lives and what it says. Each session
// (its display and its session bus, each with its own settings daemon) has a
// marker of its own in the user's state folder, so that a start in that
// session heals it from any folder. Another session's marker is healed only
// once that session has ended: its bus no longer answers.
struct THeldMarker {
  std::string Path;   // "" keeps no marker
  std::string Text;   // what it says, for a person who finds it and for a later start
  std::string Legacy; // a marker an earlier version left beside the program, honoured once; "" for none
  // Where the marker's folder may be made: never a home that is missing.
  // An empty one lets the whole path be made.
  TFolderAnchor Anchor;
};

// A marker's text is "Key=Value" lines, one record each, under a first line
// for a person ("# ..."). A newline or a backslash in a value is written \n
// or \\. A reader skips any line that is no record and any key it does not
// know, so that later versions can add records.
std::string MarkerRecordLine(const std::string& Key, const std::string& Value);
// The value of Key's first record in Text, or nothing when it has none.
std::optional<std::string> MarkerRecord(const std::string& Text, const std::string& Key);

// Whether Name is that of a session's marker (HeldMarkerName, "-", 16 hex
// digits), not of a file being written in its place.
bool IsSessionMarkerName(const std::string& Name);

// The marker of the session on Display and BusAddress (nullptr: unset).
// StateHome is $XDG_STATE_HOME: unset, empty or relative (which the XDG rules
// say to ignore) means Home/.local/state. ProgramDir ends in "/", or is ""
// for no legacy marker.
THeldMarker HeldMarkerFor(const char* StateHome, const std::string& Home, const char* Display,
                          const char* BusAddress, const std::string& ProgramDir);

// The running session's marker, from its environment.
THeldMarker SessionHeldMarker(const std::string& ProgramDir);

// Do-not-disturb as the user had it before game mode held notifications.
enum class TDoNotDisturbWas { Off, Unset };

// What a marker says game mode holds, beside the lines that name its
// session. A marker of an older version says none of it: it held
// compositing, and nothing else.
struct THeldRecord {
  bool Compositing = true;
  std::optional<TDoNotDisturbWas> Notifications; // none: not held
};

// The lines a marker adds for Record, each ending in a line break; none for
// compositing alone, as older markers have it.
std::string HeldRecordLines(const THeldRecord& Record);
// The record in a marker's text; lines it does not know are passed over.
THeldRecord ReadHeldRecord(const std::string& Text);
