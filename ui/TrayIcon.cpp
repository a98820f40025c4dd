// GtkStatusIcon is deprecated in GTK 3 but is what the Xfce panel's tray
// embeds (and the only tray icon with a left click): its declarations and
// their warnings are let in here and nowhere else.
#undef GTK_DISABLE_DEPRECATED
#include <gtk/gtk.h>

#include "ui/TrayIcon.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

GtkStatusIcon* AsStatusIcon(GObject* Icon)
{
  return GTK_STATUS_ICON(Icon);
}

} // namespace

TTrayIcon::TTrayIcon(GdkPixbuf* Icon, GtkMenu* PopupMenu)
    : StatusIcon(G_OBJECT(gtk_status_icon_new_from_pixbuf(Icon))), Menu(PopupMenu), Picture(Icon)
{
  g_signal_connect(StatusIcon, "button-release-event", G_CALLBACK(ButtonReleased), this);
  // A tray that takes its icons in anew (the Xfce panel does whenever
  // compositing changes) can leave the new one unpainted: draw it again.
  g_signal_connect(StatusIcon, "notify::embedded", G_CALLBACK(Embedded), this);
  if (Menu)
    ConnectAction(Menu, "hide", [this] {
      MenuOpen = false;
      ShowHint(true);
    });
}

TTrayIcon::~TTrayIcon()
{
  // A repaint still waiting would otherwise run on a destroyed object.
  if (RepaintSource)
    g_source_remove(RepaintSource);
  g_object_unref(StatusIcon);
}

void TTrayIcon::SetHint(const std::string& Text)
{
  gtk_status_icon_set_tooltip_text(AsStatusIcon(StatusIcon), Text.c_str());
  // Setting the text switches the tooltip on again.
  ShowHint(!MenuOpen);
}

void TTrayIcon::ShowHint(bool Show)
{
  gtk_status_icon_set_has_tooltip(AsStatusIcon(StatusIcon), Show && !Hint().empty());
}

void TTrayIcon::SetTitle(const std::string& Title)
{
  gtk_status_icon_set_title(AsStatusIcon(StatusIcon), Title.c_str());
}

void TTrayIcon::Embedded(GObject* Icon, GParamSpec*, gpointer Self)
{
  if (!gtk_status_icon_is_embedded(AsStatusIcon(Icon)))
    return;
  TTrayIcon* Tray = static_cast<TTrayIcon*>(Self);
  if (Tray->RepaintSource)
    g_source_remove(Tray->RepaintSource);
  Tray->RepaintSource = g_timeout_add(500, Repaint, Tray);
}

gboolean TTrayIcon::Repaint(gpointer Self)
{
  TTrayIcon* Tray = static_cast<TTrayIcon*>(Self);
  Tray->RepaintSource = 0;
  gtk_status_icon_set_from_pixbuf(AsStatusIcon(Tray->StatusIcon), Tray->Picture);
  return G_SOURCE_REMOVE;
}

void TTrayIcon::SetIcon(GdkPixbuf* NewPicture)
{
  if (NewPicture == Picture)
    return;
  Picture = NewPicture;
  gtk_status_icon_set_from_pixbuf(AsStatusIcon(StatusIcon), Picture);
}

GdkPixbuf* TTrayIcon::ShownIcon() const
{
  return gtk_status_icon_get_pixbuf(AsStatusIcon(StatusIcon));
}

std::string TTrayIcon::Hint() const
{
  gchar* Text = gtk_status_icon_get_tooltip_text(AsStatusIcon(StatusIcon));
  std::string Result(Text ? Text : "");
  g_free(Text);
  return Result;
}

gboolean TTrayIcon::ButtonReleased(GObject* Icon, GdkEventButton* Event, gpointer Self)
{
  TTrayIcon* Tray = static_cast<TTrayIcon*>(Self);
  if (Event->button == 1 && Tray->OnClick) {
    Dispatch(Tray->OnClick);
    return TRUE;
  }
  if (Event->button == 3 && Tray->Menu) {
    Tray->MenuOpen = true;
    Tray->ShowHint(false);
    // Beside the icon, on the side the panel leaves room, as the tray's
    // other menus open.
    gtk_menu_popup(Tray->Menu, nullptr, nullptr, gtk_status_icon_position_menu, Icon, Event->button,
                   Event->time);
    return TRUE;
  }
  return FALSE;
}

G_GNUC_END_IGNORE_DEPRECATIONS
