#pragma once
#include "monitor/CommandStop.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// A connection of our own to the X server, through XCB: an Xlib connection
// hands its errors, and the loss of the X server, to process-wide handlers,
// and those are GDK's, which end the program from whatever thread met them.
// XCB returns each error with its reply. Every reply is waited for together
// with Stop, so that an X server that no longer answers holds up neither a
// check nor the way out.
class TXServer {
public:
  // Name as GDK opened it ("" for $DISPLAY); Stop (may be null) ends every
  // wait at once. Throws when the stop cannot be watched.
  TXServer(const std::string& Name, GCancellable* Stop);
  // Connected, not lost since, and no wait was stopped.
  bool Open() const;
  int Screen() const { return ScreenNumber; }
  // Readable once the stop has come, for a wait of the caller's own; -1
  // without a stop.
  int StopFd() const { return Stop.Fd(); }
  xcb_window_t Root() const;
  xcb_atom_t Atom(const std::string& Name);
  // A property's bytes when it has the type (XCB_ATOM_ANY: any) and format
  // asked for; an error, a window gone, counts as none.
  std::optional<std::string> Property(xcb_window_t Of, const std::string& Name, xcb_atom_t Type, uint8_t Format);
  // A property holding one 32-bit value of the given type.
  std::optional<uint32_t> Value(xcb_window_t Of, const std::string& Name, xcb_atom_t Type);
  xcb_window_t SelectionOwner(const std::string& Name);

private:
  struct TFree {
    void operator()(void* Reply) const { std::free(Reply); }
  };
  struct TDisconnect {
    void operator()(xcb_connection_t* X) const { xcb_disconnect(X); }
  };
  // The reply to request Sequence, or nothing after an error, the loss of
  // the connection or a stop.
  std::unique_ptr<void, TFree> Reply(unsigned int Sequence);
  int ScreenNumber = 0;
  std::unique_ptr<xcb_connection_t, TDisconnect> X;
  TStopPoll Stop;
};

// The window manager's check window, while one runs: the root names it and
// it names itself (one that has ended leaves the root's property pointing
// at nothing or elsewhere). XCB_WINDOW_NONE when no window manager runs.
xcb_window_t CheckWindow(TXServer& X);
