#include "app/FormDesign.h"

#include "app/TrayPictures.h"
#include "ui/FocusOrder.h"

#include <stdexcept>
#include <string>

extern "C" GResource* TarvelinResources_get_resource();

namespace {

// The looks of the design's style classes. The design's sizes are tight,
// the theme's minimum heights and paddings would outgrow them: these
// controls keep only what their boxes hold. Given above the theme, so each
// rule holds in every state (hover, pressed, disabled, unfocused window).
const char* const FormStyle = R"css(
menubar.main-menu, menubar.main-menu > menuitem { min-height: 0; }
.compact, .compact label { font-family: Sans; font-size: 8pt; }
button.compact { min-height: 0; min-width: 0; padding: 0 2px; }
button.money-green { background-color: rgb(192, 220, 192); background-image: none; }
textview.event-log, textview.event-log text { background-color: transparent; background-image: none; }
)css";

// The program's style sheet for the whole screen: its rules name only the
// design's own classes.
void UseFormStyle()
{
  static bool Added = false;
  if (Added)
    return;
  GtkCssProvider* Provider = gtk_css_provider_new();
  GError* Error = nullptr;
  if (!gtk_css_provider_load_from_data(Provider, FormStyle, -1, &Error)) {
    const std::string Message = Error->message;
    g_error_free(Error);
    g_object_unref(Provider);
    throw std::runtime_error("The window's style cannot be read: " + Message);
  }
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(Provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(Provider);
  Added = true;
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
  UseFormStyle();
  SetFocusOrder(GTK_CONTAINER(DesignControl(Design, "ClientArea")),
                {DesignControl(Design, "Button1"), DesignControl(Design, "Memo1Frame"),
                 DesignControl(Design, "Memo2Frame"), DesignControl(Design, "Button3"),
                 DesignControl(Design, "ListBox1Frame")});
}
