/*
 * Suspends the X server's screensaver and lets it run again. Suspend stores its connection in X
 * only once the server has accepted the request, and Resume clears it, so a null X means nothing
 * is suspended and repeated calls do nothing.
 */
#include "x11/XScreenSaver.h"

#include <xcb/screensaver.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

void TXScreenSaver::Suspend()
{
  if (X)
    return;
  // xcb_connect does not return null on failure: the object it gives carries the error and still
  // has to be disconnected.
  xcb_connection_t* Connection = xcb_connect(DisplayName.empty() ? nullptr : DisplayName.c_str(), nullptr);
  std::string Why;
  if (xcb_connection_has_error(Connection)) {
    Why = "cannot connect to the X server " + DisplayName;
  } else {
    const xcb_query_extension_reply_t* Extension = xcb_get_extension_data(Connection, &xcb_screensaver_id);
    if (!Extension || !Extension->present) {
      Why = "the X server has no MIT-SCREEN-SAVER extension";
    } else if (xcb_generic_error_t* Error = xcb_request_check(Connection, xcb_screensaver_suspend_checked(Connection, 1))) {
      Why = "the X server refused the suspension (error " + std::to_string(Error->error_code) + ")";
      std::free(Error);
    }
  }
  if (!Why.empty()) {
    xcb_disconnect(Connection);
    throw std::runtime_error(Why);
  }
  X = Connection;
}

void TXScreenSaver::Resume() noexcept
{
  if (!X)
    return;
  // Said before the connection closes, though closing alone would end it.
  xcb_screensaver_suspend(X, 0);
  // xcb_disconnect does not send requests still in the buffer.
  xcb_flush(X);
  xcb_disconnect(X);
  X = nullptr;
}
