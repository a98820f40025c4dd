#include "monitor/CompositingHold.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

const char* const CompositingOffCommand =
    "xfconf-query -c xfwm4 -p /general/use_compositing -t bool -s false";
const char* const CompositingOnCommand =
    "xfconf-query -c xfwm4 -p /general/use_compositing -t bool -s true";
const char* const CompositingReadCommand = "xfconf-query -c xfwm4 -p /general/use_compositing";
const char* const CompositingListCommand = "xfconf-query -c xfwm4 -l";
const char* const HeldMarkerName = "compositing-off";

namespace {
const char* const Property = "/general/use_compositing";
const char* const MarkerText =
    "Tarvelin switched compositing off for a game; it switches it back on when it starts again.\n";
} // namespace

bool CompositingIsOn(TCommandRunner& Runner)
{
  std::vector<std::string> Value;
  try {
    Value = Runner.Run(CompositingReadCommand, true);
  } catch (const std::runtime_error&) {
    // xfconf-query fails alike for a property never set and for a settings
    // daemon that cannot be reached, in the user's language; the channel's
    // list tells them apart.
    for (const std::string& Listed : Runner.Run(CompositingListCommand, true))
      if (Listed == Property)
        throw;
    return true;
  }
  if (Value.size() == 1 && (Value[0] == "true" || Value[0] == "false"))
    return Value[0] == "true";
  throw std::runtime_error(std::string("Unexpected value of ") + Property + ": \""
                           + (Value.empty() ? "" : Value[0]) + "\"");
}

void TCompositingHold::Take(TCommandRunner& Runner)
{
  if (!CompositingIsOn(Runner))
    return;
  // Written first: a crash right after the switch must still find it. One
  // that cannot be written only loses that safety net.
  if (!MarkerPath.empty())
    g_file_set_contents(MarkerPath.c_str(), MarkerText, -1, nullptr);
  try {
    Runner.Run(CompositingOffCommand, false);
  } catch (const std::runtime_error&) {
    RemoveMarker();
    throw;
  }
  HeldOff = true;
}

void TCompositingHold::GiveBack(TCommandRunner& Runner)
{
  if (!HeldOff)
    return;
  Runner.Run(CompositingOnCommand, false);
  HeldOff = false;
  RemoveMarker();
}

bool TCompositingHold::Resume()
{
  HeldOff = !MarkerPath.empty() && g_file_test(MarkerPath.c_str(), G_FILE_TEST_IS_REGULAR);
  return HeldOff;
}

void TCompositingHold::RemoveMarker() const
{
  if (!MarkerPath.empty())
    g_unlink(MarkerPath.c_str());
}
