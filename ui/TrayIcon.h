#pragma once
#include "ui/Dispatch.h"

#include <gtk/gtk.h>
#include <string>

// The notification-area icon: a left-button release is a click, a
// right-button release opens its pop-up menu.
class TTrayIcon {
public:
  TTrayIcon(GdkPixbuf* Icon, GtkMenu* PopupMenu);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  void SetHint(const std::string& Text);
  std::string Hint() const;
  GtkStatusIcon* Handle() const { return StatusIcon; }

  TAction OnClick;

private:
  static gboolean ButtonReleased(GtkStatusIcon* Icon, GdkEventButton* Event, gpointer Self);
  GtkStatusIcon* StatusIcon;
  GtkMenu* Menu;
};
