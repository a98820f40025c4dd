#pragma once
#include <string>

// A modal information message with no title and one OK button.
void ShowInformation(const std::string& Text);
