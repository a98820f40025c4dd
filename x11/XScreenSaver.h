#pragma once
#include "monitor/ScreenAwake.h"

#include <xcb/xcb.h>

#include <string>

// The X server's screensaver suspended through the screensaver extension's
// Suspend request, on a connection of this object's own kept open for the
// span: GDK's connection is the main loop's alone, and closing this one ends
// the suspension, so a crash leaves nothing suspended. XCB, not Xlib, for the
// reason XScreen.cpp gives.
class TXScreenSaver : public TScreenSaverSuspension {
public:
  explicit TXScreenSaver(std::string DisplayName) : DisplayName(std::move(DisplayName)) {}
  TXScreenSaver(const TXScreenSaver&) = delete;
  TXScreenSaver& operator=(const TXScreenSaver&) = delete;
  ~TXScreenSaver() override { Resume(); }
  void Suspend() override;
  void Resume() noexcept override;

private:
  std::string DisplayName;
  xcb_connection_t* X = nullptr;
};
