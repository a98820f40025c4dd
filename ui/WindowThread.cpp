#include "ui/WindowThread.h"

#include <glib.h>

#include <thread>

namespace {

// Static initialisation runs on the thread that runs main, the one that
// opens the display and runs its loop.
const std::thread::id WindowThread = std::this_thread::get_id();

} // namespace

void RequireWindowThread(const char* What)
{
  if (std::this_thread::get_id() != WindowThread)
    g_error("%s: used away from the window's thread", What);
}
