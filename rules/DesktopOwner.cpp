/*
 * Decides whether a start as root may go on, by comparing the owners of the display and of the
 * settings daemon with root. The lookups come in as functions, so the decision itself touches
 * neither display nor bus; UserNameOf reads the user database.
 */
#include "rules/DesktopOwner.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

const char* const StartAsOwner = "; start Tarvelin as that user, not as root";

// Root's own desktop is root's to use; any other user is someone else's.
bool Foreign(const std::optional<uid_t>& Owner)
{
  return Owner && *Owner != 0;
}

} // namespace

std::string ForeignDesktopRefusal(uid_t EffectiveUid, const TDesktopQuestions& Ask)
{
  if (EffectiveUid != 0)
    return "";
  const std::optional<uid_t> Display = Ask.DisplayOwner();
  if (Foreign(Display))
    return "this display belongs to user " + Ask.UserName(*Display) + StartAsOwner;
  const std::optional<uid_t> Settings = Ask.SettingsOwner();
  if (Foreign(Settings))
    return "the settings daemon on this session bus belongs to user " + Ask.UserName(*Settings)
           + StartAsOwner;
  return "";
}

std::string UserNameOf(uid_t Uid)
{
  const long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, hence the fallback.
  std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // A missing user is no error: the call returns 0 and leaves Found null, so both are tested.
  // pw_name points into Buffer and is copied into the result before Buffer goes.
  if (getpwuid_r(Uid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
    return Found->pw_name;
  return std::to_string(Uid);
}
