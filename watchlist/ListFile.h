#pragma once
#include <optional>
#include <string>

extern const char* const ListFileName;

// The list file's content, or nothing when no file of that name exists.
// Throws "Unable to open file "<path>"" when something is there but cannot
// be read (a folder, no permission).
std::optional<std::string> LoadListFile(const std::string& Path);

// Replaces the file's content with Text atomically: a failed save leaves the
// old list whole. A symbolic link keeps pointing at the list it names.
// Throws "Unable to create file "<path>"".
void SaveListFile(const std::string& Path, const std::string& Text);
