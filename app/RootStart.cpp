// Whose desktop a start as root has landed on. The X server itself often
// runs as root under a display manager, so the display is known by its
// window manager's process, and the settings by the bus connection that
// owns xfconfd's name, or by the user running the bus.
#include "app/RootStart.h"

#include "x11/XServer.h"
#include "rules/DesktopOwner.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <string>

namespace {

const char* const SettingsDaemonName = "org.xfce.Xfconf";

// True unless the window names another machine: a process id means
// nothing there.
bool OnThisMachine(TXServer& X, xcb_window_t Of)
{
  const std::optional<std::string> Machine = X.Property(Of, "WM_CLIENT_MACHINE", XCB_ATOM_ANY, 8);
  return !Machine || *Machine == g_get_host_name();
}

// The process of the window manager that runs: its check window's.
std::optional<pid_t> WindowManagerPid()
{
  TXServer X("", nullptr);
  if (!X.Open())
    return std::nullopt;
  const xcb_window_t Check = CheckWindow(X);
  if (Check == XCB_WINDOW_NONE || !OnThisMachine(X, Check))
    return std::nullopt;
  const std::optional<uint32_t> Value = X.Value(Check, "_NET_WM_PID", XCB_ATOM_CARDINAL);
  if (Value && *Value > 0 && *Value <= 0x7fffffff)
    return static_cast<pid_t>(*Value);
  return std::nullopt;
}

std::optional<uid_t> DisplayOwner()
{
  const std::optional<pid_t> Pid = WindowManagerPid();
  if (!Pid)
    return std::nullopt;
  const std::string Proc = "/proc/" + std::to_string(*Pid);
  GStatBuf Info;
  if (g_stat(Proc.c_str(), &Info) != 0)
    return std::nullopt;
  return Info.st_uid;
}

// The user of the connection that owns Name, as the bus knows it.
std::optional<uid_t> UnixUser(GDBusConnection* Bus, const char* Name, bool* NoOwner)
{
  GError* Error = nullptr;
  GVariant* Reply = g_dbus_connection_call_sync(
      Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
      g_variant_new("(s)", Name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Error);
  if (!Reply) {
    gchar* Remote = g_dbus_error_get_remote_error(Error);
    *NoOwner = g_strcmp0(Remote, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
    g_free(Remote);
    g_error_free(Error);
    return std::nullopt;
  }
  guint32 Uid = 0;
  g_variant_get(Reply, "(u)", &Uid);
  g_variant_unref(Reply);
  return static_cast<uid_t>(Uid);
}

// The user running the session bus, as the kernel tells it of the socket.
// A session bus admits only its own user: it lets root through the
// handshake and then closes the connection, so no question can be asked
// there.
std::optional<uid_t> BusDaemonUser()
{
  gchar* Address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!Address)
    return std::nullopt;
  GIOStream* Stream = g_dbus_address_get_stream_sync(Address, nullptr, nullptr, nullptr);
  g_free(Address);
  if (!Stream)
    return std::nullopt;
  std::optional<uid_t> Uid;
  if (G_IS_SOCKET_CONNECTION(Stream)) {
    GSocket* Socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(Stream));
    if (GCredentials* Peer = g_socket_get_credentials(Socket, nullptr)) {
      const uid_t User = g_credentials_get_unix_user(Peer, nullptr);
      if (User != static_cast<uid_t>(-1))
        Uid = User;
      g_object_unref(Peer);
    }
  }
  g_io_stream_close(Stream, nullptr, nullptr);
  g_object_unref(Stream);
  return Uid;
}

std::optional<uid_t> SettingsOwner()
{
  // The same shared connection the session claim goes on to use, kept for
  // the life of the process: one connection, one start of a bus at most.
  static GDBusConnection* const Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!Bus)
    return BusDaemonUser();
  bool NoOwner = false;
  const std::optional<uid_t> Owner = UnixUser(Bus, SettingsDaemonName, &NoOwner);
  // xfconfd starts on demand: until then the bus's own user stands for it.
  if (!Owner && NoOwner)
    return UnixUser(Bus, "org.freedesktop.DBus", &NoOwner);
  return Owner;
}

} // namespace

bool MayJoinThisDesktop()
{
  const std::string Refusal =
      ForeignDesktopRefusal(geteuid(), {DisplayOwner, SettingsOwner, UserNameOf});
  if (Refusal.empty())
    return true;
  g_printerr("tarvelin: %s\n", Refusal.c_str());
  return false;
}
