#include "ui/Memo.h"

#include <algorithm>
#include <cstring>

namespace {

std::string ValidUtf8(const std::string& Text)
{
  gchar* Valid = g_utf8_make_valid(Text.data(), static_cast<gssize>(Text.size()));
  std::string Result(Valid);
  g_free(Valid);
  return Result;
}

// The buffer's text; with Hidden, what the editor does not lay out too.
std::string BufferText(GtkTextBuffer* Buffer, bool Hidden)
{
  GtkTextIter Start, End;
  gtk_text_buffer_get_bounds(Buffer, &Start, &End);
  gchar* Chars = gtk_text_buffer_get_text(Buffer, &Start, &End, Hidden);
  std::string Result(Chars);
  g_free(Chars);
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
  return BufferText(Buffer, true);
}

std::string TMemo::ShownText() const
{
  return BufferText(Buffer, false);
}

void TMemo::LoadText(const std::string& Text)
{
  const std::string Valid = ValidUtf8(Text);
  Loading = FromProgram = true;
  gtk_text_buffer_set_text(Buffer, Valid.data(), static_cast<gint>(Valid.size()));
  Loading = FromProgram = false;
}

void TMemo::AppendText(const std::string& Text)
{
  const std::string Valid = ValidUtf8(Text);
  GtkTextIter End;
  gtk_text_buffer_get_end_iter(Buffer, &End);
  FromProgram = true;
  gtk_text_buffer_insert(Buffer, &End, Valid.data(), static_cast<gint>(Valid.size()));
  FromProgram = false;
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

void TMemo::RefuseTabs()
{
  g_signal_connect(Buffer, "insert-text", G_CALLBACK(InsertingText), this);
}

void TMemo::ShowLinesUpTo(int Characters)
{
  if (Hidden)
    return;
  ShownCharacters = Characters;
  Hidden = gtk_text_buffer_create_tag(Buffer, nullptr, "invisible", TRUE, nullptr);
  // Where the new text begins is known before GTK's own handler inserts
  // it; after it, what it covers.
  g_signal_connect(Buffer, "insert-text", G_CALLBACK(TextInserting), this);
  g_signal_connect_after(Buffer, "insert-text", G_CALLBACK(TextInserted), this);
  g_signal_connect_after(Buffer, "delete-range", G_CALLBACK(RangeDeleted), this);
  FitLines(0, gtk_text_buffer_get_line_count(Buffer) - 1);
}

void TMemo::FitLines(int First, int Last)
{
  if (!Hidden)
    return;
  for (int Line = First; Line <= Last; ++Line) {
    GtkTextIter Start, Cut, End;
    gtk_text_buffer_get_iter_at_line(Buffer, &Start, Line);
    End = Start;
    if (!gtk_text_iter_ends_line(&End))
      gtk_text_iter_forward_to_line_end(&End);
    // A short line, or a long one joined or cut anew, shows as it is now.
    gtk_text_buffer_remove_tag(Buffer, Hidden, &Start, &End);
    if (gtk_text_iter_get_line_offset(&End) <= ShownCharacters)
      continue;
    Cut = Start;
    gtk_text_iter_set_line_offset(&Cut, ShownCharacters);
    gtk_text_buffer_apply_tag(Buffer, Hidden, &Cut, &End);
  }
}

void TMemo::TextInserting(GtkTextBuffer*, GtkTextIter* Where, gchar*, gint, gpointer Self)
{
  static_cast<TMemo*>(Self)->InsertLine = gtk_text_iter_get_line(Where);
}

void TMemo::TextInserted(GtkTextBuffer* Buffer, GtkTextIter* Where, gchar*, gint, gpointer Self)
{
  TMemo* Memo = static_cast<TMemo*>(Self);
  // Where is past the new text; it must point there again afterwards.
  const int Offset = gtk_text_iter_get_offset(Where);
  Memo->FitLines(Memo->InsertLine, gtk_text_iter_get_line(Where));
  gtk_text_buffer_get_iter_at_offset(Buffer, Where, Offset);
}

void TMemo::RangeDeleted(GtkTextBuffer* Buffer, GtkTextIter* Start, GtkTextIter* End, gpointer Self)
{
  TMemo* Memo = static_cast<TMemo*>(Self);
  const int Offset = gtk_text_iter_get_offset(Start);
  const int Line = gtk_text_iter_get_line(Start);
  Memo->FitLines(Line, Line);
  gtk_text_buffer_get_iter_at_offset(Buffer, Start, Offset);
  *End = *Start;
}

void TMemo::InsertingText(GtkTextBuffer* Buffer, GtkTextIter* Where, gchar* Text, gint Length, gpointer Self)
{
  TMemo* Memo = static_cast<TMemo*>(Self);
  if (Memo->FromProgram || std::memchr(Text, '\t', static_cast<size_t>(Length)) == nullptr)
    return;
  const std::string Inserted(Text, static_cast<size_t>(Length));
  Dispatch([&] {
    std::string Kept = Inserted;
    Kept.erase(std::remove(Kept.begin(), Kept.end(), '\t'), Kept.end());
    // The text without its tabs goes in instead, and Where follows it as it
    // would have followed the original.
    g_signal_handlers_block_by_func(Buffer, reinterpret_cast<gpointer>(InsertingText), Self);
    gtk_text_buffer_insert(Buffer, Where, Kept.data(), static_cast<gint>(Kept.size()));
    g_signal_handlers_unblock_by_func(Buffer, reinterpret_cast<gpointer>(InsertingText), Self);
    g_signal_stop_emission_by_name(Buffer, "insert-text");
  });
}
