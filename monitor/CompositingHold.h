#pragma once
#include "monitor/BusProbe.h"
#include "monitor/ExecCommand.h"
#include "monitor/HeldMarker.h"

#include <functional>
#include <string>
#include <vector>

// Where the monitor's lines for the user's log go.
using TLogSink = std::function<void(const std::string&)>;

extern const char* const CompositingOffCommand;
extern const char* const CompositingOnCommand;
extern const char* const CompositingReadCommand;
extern const char* const CompositingListCommand;

// The user's compositing setting as xfwm4 takes it: true when on. A setting
// never made counts as on, xfwm4's default. Throws when it cannot be read.
bool CompositingIsOn(TCommandRunner& Runner);

// Compositing as game mode holds it: switched off only when the user had it
// on, and given back only then. While it is held off, a marker file says so,
// so that a start after a crash can give it back.
class TCompositingHold {
public:
  // An empty MarkerPath keeps no marker.
  explicit TCompositingHold(std::string MarkerPath = "") { Marker.Path = std::move(MarkerPath); }
  // Log hears, once, that no marker can be kept. With a Probe, a start
  // also heals the markers of the user's sessions that have ended.
  explicit TCompositingHold(THeldMarker Marker, TLogSink Log = nullptr, TBusProbe Probe = nullptr)
      : Marker(std::move(Marker)), Log(std::move(Log)), Probe(std::move(Probe)) {}

  // True while the program has compositing off and has not given it back.
  bool Held() const { return HeldOff; }
  // Game mode begins: switches compositing off, unless the user already has
  // it off. Throws when the setting cannot be read or switched; nothing is
  // held then. A marker that cannot be written does not stop the switch. A
  // switch that was stopped under way may have been made: it throws, but
  // stays held and marked, so that the next give-back switches it on.
  void Take(TCommandRunner& Runner);
  // Game mode ends: switches compositing back on if Take switched it off.
  // Throws when that fails, or when Confirm throws after the switch; it
  // stays held and marked.
  void GiveBack(TCommandRunner& Runner, const std::function<void()>& Confirm = nullptr);
  // At start: a marker left behind means an earlier run held compositing
  // off and ended without giving it back; it is held now. Only a plain file
  // counts. A legacy marker moves to this session's place. So does the
  // marker of another session of the user's whose bus the probe finds
  // ended, once: of two starts that find it, one takes it over.
  bool Resume();
  // The texts of the ended sessions' markers that Resume took over.
  const std::vector<std::string>& TakenOver() const { return Taken; }

private:
  void TakeOverEnded();
  bool WriteMarker();
  void RemoveMarker();
  THeldMarker Marker;
  TLogSink Log;
  TBusProbe Probe;
  std::vector<std::string> Taken;
  bool HeldOff = false;
  bool LegacyKept = false; // honoured, but could not be moved yet
  bool Warned = false;
};
