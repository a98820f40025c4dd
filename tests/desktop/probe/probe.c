/* Probe for the desktop fixture's self-test: a small GTK 3 program with the
 * parts the real program uses (tray icon, hidden main window, menus, text,
 * list, message dialog), each reporting what happened on stdout. */
#include <gtk/gtk.h>
#include <stdio.h>

/* These widgets are file-wide because several signal handlers reach them. main fills them in
   before it enters the main loop. */
static GtkWidget *window;
static GtkWidget *text_view;
static GtkWidget *press_button;
static GtkWidget *popup;
static int presses;

/* fmt must take exactly one string argument, so a fixed message goes in as the argument of "%s".
   The newline is added here, which is why the formats carry none. */
static void say(const char *fmt, const char *arg)
{
    printf(fmt, arg);
    printf("\n");
    fflush(stdout); /* the test reads this file while we run */
}

/* data is the status label that main passes when it connects the signal. */
static void on_press(GtkButton *button, gpointer data)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view));
    GtkTextIter a, b;
    gchar *text, *label;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    /* This returns a new copy that has to be freed. FALSE leaves out text hidden by tags. */
    text = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    say("pressed: %s", text);
    g_free(text);
    /* The count goes up before it is formatted, so the first click shows "Pressed 1". The label
       keeps its own copy, and the string can be freed right after. */
    label = g_strdup_printf("Pressed %d", ++presses);
    gtk_label_set_text(GTK_LABEL(data), label);
    g_free(label);
}

/* "toggled" arrives after the state has changed, so a ticked box reads as active here: the button
   goes insensitive and "lock: on" is printed. */
static void on_lock(GtkToggleButton *toggle, gpointer data)
{
    gtk_widget_set_sensitive(press_button, !gtk_toggle_button_get_active(toggle));
    say("lock: %s", gtk_toggle_button_get_active(toggle) ? "on" : "off");
}

/* gtk_dialog_run shows the dialog and runs a nested main loop until it is answered or closed.
   "help: open" is therefore printed just before the dialog appears, and "help: closed" only once
   it is destroyed. */
static void on_help(GtkMenuItem *item, gpointer data)
{
    GtkWidget *d = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL,
                                          GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                          "Probe help text");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d),
                                             "Second line of help");
    gtk_window_set_title(GTK_WINDOW(d), "Probe Help");
    say("help: %s", "open");
    gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    say("help: %s", "closed");
}

static void on_quit(GtkMenuItem *item, gpointer data)
{
    say("quit: %s", "menu");
    gtk_main_quit();
}

/* Presenting shows the window if it is hidden and otherwise brings it forward, so the same click
   serves the first showing and later ones. */
static void on_icon_activate(GtkStatusIcon *icon, gpointer data)
{
    say("%s", "clicked");
    gtk_window_present(GTK_WINDOW(window));
}

static void on_icon_popup(GtkStatusIcon *icon, guint button, guint32 time, gpointer data)
{
    say("popup: %s", button == 3 ? "3" : "other");
    /* gtk_status_icon_position_menu expects the status icon as its user data, hence icon in that
       place. The button and time come from the signal unchanged. */
    gtk_menu_popup(GTK_MENU(popup), NULL, NULL, gtk_status_icon_position_menu,
                   icon, button, time);
}

static gboolean on_state(GtkWidget *w, GdkEventWindowState *e, gpointer data)
{
    /* The event also reports other state changes, such as focus or maximising. Without the mask
       test each of those would print "deiconified". */
    if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
        say("state: %s", (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED)
                             ? "iconified" : "deiconified");
    return FALSE;
}

static gboolean on_delete(GtkWidget *w, GdkEvent *e, gpointer data)
{
    say("%s", "closed");
    gtk_widget_hide(w); /* closing hides to the tray, like the real program */
    /* TRUE stops GTK's default handling, which would destroy the window and leave the tray handler
       with a dead pointer. */
    return TRUE;
}

/* The caller owns the returned reference. */
static GdkPixbuf *make_icon(void)
{
    GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 22, 22);
    /* A new pixbuf's pixels are uninitialised, so the fill is needed. The value is read as RGBA:
       red 0x20, green 0x80, blue 0xe0, alpha 0xff, fully opaque. */
    gdk_pixbuf_fill(p, 0x2080e0ff);
    return p;
}

int main(int argc, char **argv)
{
    GtkWidget *vbox, *bar, *opts, *opts_menu, *help, *scroll, *hbox, *status,
              *lock, *tree, *quit;
    GtkListStore *store;
    GtkTreeIter it;
    GtkStatusIcon *icon;
    GdkPixbuf *pix;

    gtk_init(&argc, &argv);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Fixture Probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 320);
    gtk_window_move(GTK_WINDOW(window), 100, 80);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), NULL);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);

    vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), vbox);

    bar = gtk_menu_bar_new();
    opts = gtk_menu_item_new_with_label("Опции");
    opts_menu = gtk_menu_new();
    help = gtk_menu_item_new_with_label("Справка");
    g_signal_connect(help, "activate", G_CALLBACK(on_help), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(opts_menu), help);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(opts), opts_menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), opts);
    gtk_box_pack_start(GTK_BOX(vbox), bar, FALSE, FALSE, 0);

    text_view = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)),
                             "Hello from the probe", -1);
    scroll = gtk_scrolled_window_new(NULL, NULL);
    gtk_container_add(GTK_CONTAINER(scroll), text_view);
    gtk_box_pack_start(GTK_BOX(vbox), scroll, TRUE, TRUE, 0);

    store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    gtk_list_store_append(store, &it);
    /* The -1 ends the list of column and value pairs. */
    gtk_list_store_set(store, &it, 0, "alpha", 1, "one", -1);
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, "beta", 1, "two", -1);
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, "игра", 1, "three", -1);
    tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "Name",
        gtk_cell_renderer_text_new(), "text", 0, NULL);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "Value",
        gtk_cell_renderer_text_new(), "text", 1, NULL);
    gtk_box_pack_start(GTK_BOX(vbox), tree, TRUE, TRUE, 0);

    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    status = gtk_label_new("Not pressed");
    press_button = gtk_button_new_with_label("Press");
    g_signal_connect(press_button, "clicked", G_CALLBACK(on_press), status);
    lock = gtk_check_button_new_with_label("Lock");
    g_signal_connect(lock, "toggled", G_CALLBACK(on_lock), NULL);
    gtk_box_pack_start(GTK_BOX(hbox), press_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), lock, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), status, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    gtk_widget_show_all(vbox); /* the window itself stays hidden */

    popup = gtk_menu_new();
    quit = gtk_menu_item_new_with_label("Выход");
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), quit);
    /* Popping up the menu does not show its items, so they are made visible here. */
    gtk_widget_show_all(popup);
    gtk_widget_hide(popup);

    pix = make_icon();
    icon = gtk_status_icon_new_from_pixbuf(pix);
    /* The status icon holds its own reference, so ours can go. */
    g_object_unref(pix);
    gtk_status_icon_set_tooltip_text(icon, "Fixture Probe");
    g_signal_connect(icon, "activate", G_CALLBACK(on_icon_activate), NULL);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_icon_popup), NULL);

    /* Printed once every handler is connected. Input arriving before gtk_main starts waits in the
       queue. */
    say("%s", "ready");
    gtk_main();
    /* Reached when on_quit ends the main loop, so "bye" follows "quit: menu". */
    say("%s", "bye");
    return 0;
}
