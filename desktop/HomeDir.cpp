/*
 * Copies the string GLib owns, so callers never free it.
 */
#include "desktop/HomeDir.h"

#include <glib.h>

std::string DiscoverHomeDir()
{
  return g_get_home_dir();
}
