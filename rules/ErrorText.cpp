/*
 * Builds the two texts of the error dialog, body and title, by plain string work.
 */
#include "rules/ErrorText.h"

std::string ErrorDialogText(const std::string& Message)
{
  std::string Text = Message;
  if (Text.empty() || Text.back() != '.')
    Text += '.';
  return Text + "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
}

std::string ErrorDialogTitle(const std::string& ExecutablePath)
{
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  std::string Name = ExecutablePath.substr(ExecutablePath.rfind('/') + 1);
  const size_t Dot = Name.rfind('.');
  // A dot in first place belongs to the name: ".hidden" stays whole, while "a.tar.gz" loses just
  // ".gz".
  if (Dot != std::string::npos && Dot > 0)
    Name.erase(Dot);
  return Name;
}
