/*
 * Decides from the X server's facts whether switching xfwm4's compositing setting would have an
 * effect, and words the log line when it would not. The checks run from the compositor to the
 * window manager and last to the setting, so each later one can rely on what the earlier ones
 * ruled out.
 */
#include "monitor/ScreenFacts.h"

#include <glib.h>

const char* const StillOnAfterOff = "Compositing is still on after \"xfconf-query\" switched it off";
const char* const StillOffAfterOn = "Compositing is still off after \"xfconf-query\" switched it on";

namespace {

const char* const OnlyXfwm = "Tarvelin переключает только композитинг xfwm4";

} // namespace

bool XfwmManages(const TCompositorFacts& Facts)
{
  // xfwm4 names its check window "Xfwm4".
  return Facts.Managed && g_ascii_strcasecmp(Facts.WindowManager.c_str(), "xfwm4") == 0;
}

std::optional<std::string> CompositingNotOurs(const TCompositorFacts& Facts, const std::function<bool()>& SettingOn)
{
  const bool Xfwm = XfwmManages(Facts);
  // Tested before Managed, so a compositor running with no window manager is named itself instead
  // of being reported as a missing xfwm4.
  if (Facts.Composited && !(Xfwm && Facts.CompositorIsWindowManager)) {
    // Another program composites (xfwm4's own compositing is off, or xfwm4
    // is not there), or another window manager does it itself.
    const std::string Who = !Facts.Compositor.empty() ? Facts.Compositor
                            : Facts.CompositorIsWindowManager && !Facts.WindowManager.empty()
                                ? Facts.WindowManager
                                : "другая программа";
    return "Композитингом здесь управляет " + Who + ", а " + OnlyXfwm + ": он оставлен как есть.";
  }
  if (!Facts.Managed)
    return std::string("xfwm4 не запущен: ") + OnlyXfwm + ", он оставлен как есть.";
  if (!Xfwm)
    return "Окнами здесь управляет "
           + (Facts.WindowManager.empty() ? std::string("другой оконный менеджер") : Facts.WindowManager)
           + ", а не xfwm4: " + OnlyXfwm + ", он оставлен как есть.";
  // Here xfwm4 is known to manage the windows. An owned selection returns at once, without the
  // cost of asking for the setting.
  if (Facts.Composited || !SettingOn())
    return std::nullopt;
  return std::string("xfwm4 не выполняет композитинг, хотя в его настройках он включён (например, xfwm4 "
                     "запущен с --compositor=off): Tarvelin оставляет его как есть.");
}
