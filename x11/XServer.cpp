/*
 * Puts single questions to the X server and waits for each answer without hanging on a silent one.
 * Atom, Property and SelectionOwner send a request and hand its sequence number to Reply; Value
 * builds on Property, and CheckWindow on Value. Failures come out as empty results, so a caller
 * that must tell "none" from "connection lost" asks Open afterwards.
 */
#include "x11/XServer.h"

// The one reply waited for without blocking: xcb_poll_for_reply.
#include <xcb/xcbext.h>
#include <poll.h>

#include <cerrno>

// ScreenNumber is declared before X, so its initial 0 is in place before xcb_connect writes the
// screen number; in the other order the 0 would overwrite it.
TXServer::TXServer(const std::string& Name, GCancellable* Stop)
    : X(xcb_connect(Name.empty() ? nullptr : Name.c_str(), &ScreenNumber)), Stop(Stop)
{
}

bool TXServer::Open() const
{
  return !Stop.Stopped() && !xcb_connection_has_error(X.get());
}

xcb_window_t TXServer::Root() const
{
  if (xcb_connection_has_error(X.get()))
    return XCB_WINDOW_NONE;
  xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(X.get()));
  for (int I = 0; I < ScreenNumber && Screens.rem; ++I)
    xcb_screen_next(&Screens);
  return Screens.rem ? Screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

std::unique_ptr<void, TXServer::TFree> TXServer::Reply(unsigned int Sequence)
{
  void* Answer = nullptr;
  xcb_generic_error_t* Error = nullptr;
  // Without the flush the request could stay in XCB's buffer, and the wait below would be for an
  // answer to nothing.
  if (Open() && xcb_flush(X.get()) > 0) {
    // Polls XCB before sleeping, since the reply may already be in its queue, where the descriptor
    // no longer shows it. An error also ends the loop, leaving Answer null.
    while (Open() && !xcb_poll_for_reply(X.get(), Sequence, &Answer, &Error)) {
      pollfd Watched[2] = {{xcb_get_file_descriptor(X.get()), POLLIN, 0}, {Stop.Fd(), POLLIN, 0}};
      if (poll(Watched, 2, -1) < 0 && errno != EINTR)
        break;
    }
  }
  std::free(Error);
  return std::unique_ptr<void, TFree>(Answer);
}

xcb_atom_t TXServer::Atom(const std::string& Name)
{
  auto Answer = Reply(xcb_intern_atom(X.get(), 0, Name.size(), Name.c_str()).sequence);
  return Answer ? static_cast<xcb_intern_atom_reply_t*>(Answer.get())->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<std::string> TXServer::Property(xcb_window_t Of, const std::string& Name, xcb_atom_t Type,
                                              uint8_t Format)
{
  const xcb_atom_t Property = Atom(Name);
  if (Property == XCB_ATOM_NONE)
    return std::nullopt;
  // The length counts 32-bit units, so at most 4096 bytes are read.
  auto Answer = Reply(xcb_get_property(X.get(), 0, Of, Property, Type, 0, 1024).sequence);
  const auto* Got = static_cast<xcb_get_property_reply_t*>(Answer.get());
  // A missing property comes back with the type None.
  if (!Got || Got->type == XCB_ATOM_NONE || (Type != XCB_ATOM_ANY && Got->type != Type) || Got->format != Format)
    return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(Got)), xcb_get_property_value_length(Got));
}

std::optional<uint32_t> TXServer::Value(xcb_window_t Of, const std::string& Name, xcb_atom_t Type)
{
  const std::optional<std::string> Bytes = Property(Of, Name, Type, 32);
  // Two values would be 8 bytes and count as none.
  if (!Bytes || Bytes->size() != sizeof(uint32_t))
    return std::nullopt;
  uint32_t Value;
  Bytes->copy(reinterpret_cast<char*>(&Value), sizeof Value);
  return Value;
}

xcb_window_t TXServer::SelectionOwner(const std::string& Name)
{
  const xcb_atom_t Selection = Atom(Name);
  if (Selection == XCB_ATOM_NONE)
    return XCB_WINDOW_NONE;
  auto Answer = Reply(xcb_get_selection_owner(X.get(), Selection).sequence);
  return Answer ? static_cast<xcb_get_selection_owner_reply_t*>(Answer.get())->owner : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t CheckWindow(TXServer& X)
{
  const std::optional<uint32_t> Check = X.Value(X.Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  if (Check && *Check != XCB_WINDOW_NONE && X.Value(*Check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW) == Check)
    return *Check;
  return XCB_WINDOW_NONE;
}
