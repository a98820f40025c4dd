/*
 * Parses the embedded window layout into a GtkBuilder, then sets by code the looks applied to its
 * widgets. LoadFormDesign comes first: the other two functions find widgets by name in the builder
 * it returns, which the caller owns. No state is kept here between calls.
 */
#include "app/FormDesign.h"

#include "app/TrayPictures.h"

#include <stdexcept>
#include <string>

extern "C" GResource* TarvelinResources_get_resource();

namespace {

void Paint(GtkWidget* Button, const GdkColor& Colour)
{
  // A colour set for one state leaves the others to the theme, so a hovered or pressed button
  // would lose it.
  for (GtkStateType State : {GTK_STATE_NORMAL, GTK_STATE_PRELIGHT, GTK_STATE_ACTIVE, GTK_STATE_INSENSITIVE})
    gtk_widget_modify_bg(Button, State, &Colour);
}

// The design's sizes are tight: its labels and buttons use a compact font so
// their texts fit the boxes.
void UseCompactFont(GtkWidget* Widget, gpointer Font)
{
  if (GTK_IS_LABEL(Widget))
    gtk_widget_modify_font(Widget, static_cast<PangoFontDescription*>(Font));
  // A button's label may sit inside an alignment and a box, so the walk goes down through these;
  // other containers are left alone.
  if (GTK_IS_BUTTON(Widget) || GTK_IS_ALIGNMENT(Widget) || GTK_IS_BOX(Widget))
    gtk_container_forall(GTK_CONTAINER(Widget), UseCompactFont, Font);
}

} // namespace

GtkBuilder* LoadFormDesign()
{
  GBytes* Data = g_resource_lookup_data(TarvelinResources_get_resource(), "/org/tarvelin/Form1.ui",
                                        G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!Data)
    throw std::runtime_error("The window design is missing from the program");
  gsize Size = 0;
  // Text points into Data, which must therefore outlive the parse.
  const gchar* Text = static_cast<const gchar*>(g_bytes_get_data(Data, &Size));
  GtkBuilder* Builder = gtk_builder_new();
  GError* Error = nullptr;
  if (!gtk_builder_add_from_string(Builder, Text, Size, &Error)) {
    const std::string Message = Error->message;
    g_error_free(Error);
    g_bytes_unref(Data);
    throw std::runtime_error("The window design cannot be read: " + Message);
  }
  g_bytes_unref(Data);
  return Builder;
}

GtkWidget* DesignControl(GtkBuilder* Design, const char* Name)
{
  // The builder keeps its reference: callers must not unref the result.
  return GTK_WIDGET(gtk_builder_get_object(Design, Name));
}

void StyleFormDesign(GtkBuilder* Design)
{
  GtkWidget* Form = DesignControl(Design, "Form1");
  gtk_window_set_icon(GTK_WINDOW(Form), ApplicationIcon());
  // Dialogs carry the program's icon too.
  gtk_window_set_default_icon(ApplicationIcon());

  // GdkColor channels are 16 bits wide: times 257 stretches a byte over the full range, so 192
  // becomes 49344 and 255 would become 65535. The leading 0 is the pixel field.
  const GdkColor MoneyGreen = {0, 192 * 257, 220 * 257, 192 * 257};
  Paint(DesignControl(Design, "Button1"), MoneyGreen);
  Paint(DesignControl(Design, "Button3"), MoneyGreen);
  // The log pane blends into the window: no border, the theme's background.
  gtk_widget_ensure_style(Form);
  gtk_widget_modify_base(DesignControl(Design, "Memo2"), GTK_STATE_NORMAL,
                         &gtk_widget_get_style(Form)->bg[GTK_STATE_NORMAL]);

  PangoFontDescription* Compact = pango_font_description_from_string("Sans 8");
  for (const char* Name : {"Label1", "Button1", "Button3"})
    UseCompactFont(DesignControl(Design, Name), Compact);
  gtk_widget_modify_font(DesignControl(Design, "ListBox1"), Compact);
  // GTK has copied the font into each widget's style by now.
  pango_font_description_free(Compact);

  GList* FocusOrder = nullptr;
  for (const char* Name : {"Button1", "Memo1Frame", "Memo2Frame", "Button3", "ListBox1Frame"})
    FocusOrder = g_list_append(FocusOrder, DesignControl(Design, Name));
  // GTK copies the list, so only its nodes are freed below, not the widgets.
  gtk_container_set_focus_chain(GTK_CONTAINER(DesignControl(Design, "ClientArea")), FocusOrder);
  g_list_free(FocusOrder);
}
