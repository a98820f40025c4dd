#pragma once
#include <gtk/gtk.h>
#include <string>

// A modal information message with no title and one OK button.
void ShowInformation(const std::string& Text);

// The first form made is the program's main form: its dialogs stay over it
// while it is shown. Later forms change nothing.
void RegisterForm(GtkWindow* Window);
// Readies one of the program's dialogs: transient for the owner while that
// is shown, centred on the screen otherwise. The icon is the program's
// default one.
void PrepareDialog(GtkWindow* Dialog);
