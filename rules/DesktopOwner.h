#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

// What a start asks about the desktop it would join. Each question answers
// with a user id, or nothing when it could not be found out.
struct TDesktopQuestions {
  // Who runs the window manager on the display.
  std::function<std::optional<uid_t>()> DisplayOwner;
  // Who owns the settings daemon's name on the session bus, or runs the bus
  // while the name has no owner yet.
  std::function<std::optional<uid_t>()> SettingsOwner;
  // A user's name for the sentence.
  std::function<std::string(uid_t)> UserName;
};

// Why a start as root must not run on this desktop, as one sentence, or ""
// to go on. Root on another user's desktop cannot reach that user's
// settings (the first game fails) and would keep its list in root's files.
// Only a finding of another user stops it: a desktop whose owner cannot be
// found out starts as before. Nothing is asked of a start that is not
// root's, and the bus is not asked once the display has decided.
std::string ForeignDesktopRefusal(uid_t EffectiveUid, const TDesktopQuestions& Ask);

// The local user's name, or the number when the user has no entry.
std::string UserNameOf(uid_t Uid);
