#include "ui/Memo.h"

namespace {

std::string ValidUtf8(const std::string& Text)
{
  gchar* Valid = g_utf8_make_valid(Text.data(), static_cast<gssize>(Text.size()));
  std::string Result(Valid);
  g_free(Valid);
  return Result;
}

} // namespace

TMemo::TMemo(GtkTextView* View) : TextView(View), Buffer(gtk_text_view_get_buffer(View))
{
  ConnectAction(Buffer, "changed", [this] {
    if (!Loading && OnChange)
      OnChange();
  });
}

std::string TMemo::Text() const
{
  GtkTextIter Start, End;
  gtk_text_buffer_get_bounds(Buffer, &Start, &End);
  gchar* Chars = gtk_text_buffer_get_text(Buffer, &Start, &End, TRUE);
  std::string Result(Chars);
  g_free(Chars);
  return Result;
}

void TMemo::LoadText(const std::string& Text)
{
  const std::string Valid = ValidUtf8(Text);
  Loading = true;
  gtk_text_buffer_set_text(Buffer, Valid.data(), static_cast<gint>(Valid.size()));
  Loading = false;
}

void TMemo::AppendText(const std::string& Text)
{
  const std::string Valid = ValidUtf8(Text);
  GtkTextIter End;
  gtk_text_buffer_get_end_iter(Buffer, &End);
  gtk_text_buffer_insert(Buffer, &End, Valid.data(), static_cast<gint>(Valid.size()));
}

void TMemo::AddLine(const std::string& Line)
{
  AppendText(gtk_text_buffer_get_char_count(Buffer) == 0 ? Line : "\n" + Line);
}

void TMemo::ScrollToEnd()
{
  GtkTextIter End;
  gtk_text_buffer_get_end_iter(Buffer, &End);
  gtk_text_buffer_place_cursor(Buffer, &End);
  // Unlike scroll_mark_onscreen, this waits for a layout that is not valid
  // yet (a hidden window's) instead of scrolling by a stale one.
  gtk_text_view_scroll_to_mark(TextView, gtk_text_buffer_get_insert(Buffer), 0.0, TRUE, 0.0, 1.0);
}

void TMemo::SetFocus()
{
  gtk_widget_grab_focus(GTK_WIDGET(TextView));
}
