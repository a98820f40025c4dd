/*
 * Lists the menu entry's keys in file order and leaves layout and string escaping to
 * DesktopEntryText.
 */
#include "desktop/MenuEntry.h"

#include "desktop/AutostartEntry.h"

std::string MenuEntryText(const std::string& ExecutablePath)
{
  // Exec passes two layers: QuoteExecArgument quotes for the launcher, then DesktopEntryText
  // escapes that result as a string value. Escaping the path here too would double its
  // backslashes.
  return DesktopEntryText({{"Type", "Application"},
                           {"Name", "Tarvelin"},
                           {"GenericName", "Compositing switch for games"},
                           {"Comment", "Turns the window manager's compositing off while a game from your list runs"},
                           {"Exec", QuoteExecArgument(ExecutablePath)},
                           {"Icon", "tarvelin"},
                           {"Terminal", "false"},
                           // Only a tray icon appears at start: no window
                           // would end a launch notice.
                           {"StartupNotify", "false"},
                           {"Categories", "Utility;"},
                           {"Keywords", "compositing;xfwm4;games;"}});
}
