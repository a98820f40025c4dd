#pragma once
#include "monitor/BusProbe.h"
#include "monitor/ExecCommand.h"
#include "monitor/HeldMarker.h"

#include <functional>
#include <optional>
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
  // off, or notifications, and ended without giving them back; what it says
  // is held now. Only a plain file counts, and none is opened that is not
  // one. A legacy marker moves to this session's place. So does what the
  // marker of another session of the user's holds, once the probe finds that
  // session's bus ended: of two starts that find it, one takes it over. True
  // when compositing is held.
  bool Resume();
  // The texts of the ended sessions' markers that Resume took over.
  const std::vector<std::string>& TakenOver() const { return Taken; }

  // Game mode's hold of notifications is kept in the same marker, from
  // before do-not-disturb goes on (what it was) until it is back (none): the
  // marker stays while either is held, and says which. False when it
  // cannot be kept.
  bool MarkNotifications(std::optional<TDoNotDisturbWas> Was);
  // What the marker says of notifications, since Resume.
  std::optional<TDoNotDisturbWas> MarkedNotifications() const { return NotificationsMarked; }

private:
  void TakeOverEnded();
  bool WriteMarker(bool CompositingHeld = true);
  void RemoveMarker();
  THeldMarker Marker;
  TLogSink Log;
  TBusProbe Probe;
  std::vector<std::string> Taken;
  bool HeldOff = false;
  std::optional<TDoNotDisturbWas> NotificationsMarked;
  bool LegacyKept = false; // honoured, but could not be moved yet
  bool Warned = false;
};
