#include "desktop/MenuEntry.h"

#include "desktop/AutostartEntry.h"

std::string MenuEntryText(const std::string& ExecutablePath)
{
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarvelin\n"
         "GenericName=Compositing switch for games\n"
         "Comment=Turns the window manager's compositing off while a game from your list runs\n"
         "Exec=" + EscapeDesktopValue(QuoteExecArgument(ExecutablePath)) + "\n"
         "Icon=tarvelin\n"
         "Terminal=false\n"
         // Only a tray icon appears at start: no window would end a launch
         // notice.
         "StartupNotify=false\n"
         "Categories=Utility;\n"
         "Keywords=compositing;xfwm4;games;\n";
}
