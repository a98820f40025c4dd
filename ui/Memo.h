#pragma once
#include "ui/Dispatch.h"

#include <gtk/gtk.h>
#include <string>

// A multi-line text control. Text that is not valid UTF-8 is shown with
// replacement characters instead of being refused by GTK.
class TMemo {
public:
  explicit TMemo(GtkTextView* View);

  GtkTextView* View() const { return TextView; }
  std::string Text() const;
  // The text as the control shows it: a long line only as far as it is
  // shown (see ShowLinesUpTo). Cheap however long the hidden rest.
  std::string ShownText() const;
  // Replaces the text without firing OnChange (loading, not editing).
  void LoadText(const std::string& Text);
  // Adds at the end, as an edit: OnChange fires.
  void AppendText(const std::string& Text);
  // Adds Line as the new last line.
  void AddLine(const std::string& Line);
  // Caret to the very end, nothing selected, the end scrolled into view,
  // now or, while the control is hidden, as soon as it is laid out again.
  void ScrollToEnd();
  // Gives the control the keyboard focus within its window.
  void SetFocus();
  // What the user types or pastes loses its tab characters; the program's
  // own loading and appending are left alone.
  void RefuseTabs();
  // A line longer than Characters shows only its first Characters, however
  // it came (loaded, typed, pasted, joined): the rest stays in the text, and
  // Text() returns it whole, but is never laid out. A line of a megabyte
  // would otherwise keep the window busy for seconds at every redraw.
  void ShowLinesUpTo(int Characters);

  TAction OnChange;

private:
  static void InsertingText(GtkTextBuffer*, GtkTextIter* Where, gchar* Text, gint Length, gpointer Self);
  static void TextInserting(GtkTextBuffer*, GtkTextIter* Where, gchar* Text, gint Length, gpointer Self);
  static void TextInserted(GtkTextBuffer*, GtkTextIter* Where, gchar* Text, gint Length, gpointer Self);
  static void RangeDeleted(GtkTextBuffer*, GtkTextIter* Start, GtkTextIter* End, gpointer Self);
  // Hides what lies past ShownCharacters on lines First to Last.
  void FitLines(int First, int Last);
  GtkTextView* TextView;
  GtkTextBuffer* Buffer;
  bool Loading = false;
  bool FromProgram = false;
  GtkTextTag* Hidden = nullptr;
  int ShownCharacters = 0;
  int InsertLine = 0;
};
