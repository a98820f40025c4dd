#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The tray program takes no arguments of its own: --help and --version
// print and end before anything (the session bus, a display) is touched;
// every other argument is left to GTK, which ignores what it does not know.

enum class TStartAction {
  Run,  // start the tray program as usual
  Print // write Output to standard output and end with status 0
};

struct TStartChoice {
  TStartAction Action = TStartAction::Run;
  std::string Output;
};

// Arguments without the program's own name. The first of --help and
// --version decides; "--" ends the options, as it does for GTK.
TStartChoice ChooseStartAction(const std::vector<std::string>& Arguments);

// "tarvelin 1.2 beta" and a newline.
std::string VersionText();

// The text --help prints, lines at most 79 columns wide.
std::string HelpText();

// The manual page, tarvelin(1), in man(7) macros: the help's facts and a
// little more (the environment, related pages).
std::string ManualPageText();

// Text as a roff text line shows it: backslashes and hyphens escaped, and a
// leading "." or "'" kept from being read as a request.
std::string RoffText(const std::string& Text);

// The words of Text filled into lines of at most Width columns; a longer
// word stands on a line of its own.
std::vector<std::string> FillLines(const std::string& Text, std::size_t Width);
