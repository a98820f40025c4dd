// The floor for memory and start-up: a plain GTK 3 program with the same kinds
// of widgets as tarvelin's window (menu bar, label, buttons, two text views,
// a list), a status icon with its pop-up menu and a 5 s timer that does
// nothing. Starts hidden, like tarvelin. The icon is the component layer's,
// as tarvelin's is: GTK 3 keeps the status icon among its deprecated parts.
#include "ui/TrayIcon.h"

#include <gtk/gtk.h>

namespace {

gboolean Nothing(gpointer)
{
  return G_SOURCE_CONTINUE;
}

GtkWidget* Scrolled(GtkWidget* Child)
{
  GtkWidget* Frame = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(Frame), Child);
  return Frame;
}

} // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(Window), "Minimal");
  GtkWidget* Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* Bar = gtk_menu_bar_new();
  GtkWidget* Top = gtk_menu_item_new_with_label("Menu");
  GtkWidget* Menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(Menu), gtk_menu_item_new_with_label("One"));
  gtk_menu_shell_append(GTK_MENU_SHELL(Menu), gtk_menu_item_new_with_label("Two"));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(Top), Menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(Bar), Top);
  GtkWidget* Fixed = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(Fixed), gtk_label_new("Label"), 15, 6);
  gtk_fixed_put(GTK_FIXED(Fixed), gtk_button_new_with_label("Button"), 227, 4);
  gtk_fixed_put(GTK_FIXED(Fixed), Scrolled(gtk_text_view_new()), 16, 24);
  gtk_fixed_put(GTK_FIXED(Fixed), gtk_button_new_with_label("+"), 320, 160);
  GtkListStore* Store = gtk_list_store_new(1, G_TYPE_STRING);
  gtk_fixed_put(GTK_FIXED(Fixed), Scrolled(gtk_tree_view_new_with_model(GTK_TREE_MODEL(Store))), 360, 24);
  gtk_fixed_put(GTK_FIXED(Fixed), Scrolled(gtk_text_view_new()), 15, 200);
  gtk_box_pack_start(GTK_BOX(Box), Bar, FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(Box), Fixed, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(Window), Box);
  gtk_widget_show_all(Box);
  g_signal_connect(Window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* PopupMenu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(PopupMenu), gtk_menu_item_new_with_label("Show"));
  gtk_widget_show_all(PopupMenu);
  GdkPixbuf* Picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 128);
  gdk_pixbuf_fill(Picture, 0x3060a0ff);
  TTrayIcon Icon(Picture, GTK_MENU(PopupMenu));
  Icon.SetHint("Minimal");
  g_timeout_add(5000, Nothing, nullptr);
  gtk_main();
  return 0;
}
