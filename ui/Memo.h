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

  TAction OnChange;

private:
  static void InsertingText(GtkTextBuffer*, GtkTextIter* Where, gchar* Text, gint Length, gpointer Self);
  GtkTextView* TextView;
  GtkTextBuffer* Buffer;
  bool Loading = false;
  bool FromProgram = false;
};
