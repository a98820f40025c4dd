#pragma once
#include "ui/Dispatch.h"

#include <gtk/gtk.h>
#include <string>

// The notification-area icon: a left-button release is a click, a
// right-button release opens its pop-up menu. It is an XEmbed status icon,
// which the Xfce panel's tray shows; GTK 3 deprecates that kind, so only
// TrayIcon.cpp sees its declarations.
class TTrayIcon {
public:
  TTrayIcon(GdkPixbuf* Icon, GtkMenu* PopupMenu);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // The tooltip; it stays away while the pop-up menu is open, so that it
  // never covers the menu's entries.
  void SetHint(const std::string& Text);
  std::string Hint() const;
  // The name assistive tools (and the tray's own window) give the icon.
  void SetTitle(const std::string& Title);
  // The picture shown; the caller keeps it alive.
  void SetIcon(GdkPixbuf* Picture);
  GdkPixbuf* Icon() const { return Picture; }
  // The picture the status icon itself holds now.
  GdkPixbuf* ShownIcon() const;

  TAction OnClick;

private:
  static gboolean ButtonReleased(GObject* Icon, GdkEventButton* Event, gpointer Self);
  static void Embedded(GObject* Icon, GParamSpec*, gpointer Self);
  static gboolean Repaint(gpointer Self);
  void ShowHint(bool Show);
  // A GtkStatusIcon.
  GObject* StatusIcon;
  GtkMenu* Menu;
  GdkPixbuf* Picture;
  bool MenuOpen = false;
  guint RepaintSource = 0;
};
