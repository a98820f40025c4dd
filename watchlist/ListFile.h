#pragma once
#include <optional>
#include <string>

extern const char* const ListFileName;

// The list file's content, or nothing when no file of that name exists.
// Throws "Unable to open file "<path>": <why>" when something is there but
// cannot be read (no permission) or is no plain file (a folder, a pipe, a
// device).
std::optional<std::string> LoadListFile(const std::string& Path);

// Replaces the file's content with Text atomically: a failed save leaves the
// old list whole, and the new one keeps the old one's permission bits. A
// symbolic link keeps pointing at the list it names. Throws "Unable to
// create file "<path>": <why>" (a full disk, no permission), also when
// something other than a plain file is there (nothing is written then).
void SaveListFile(const std::string& Path, const std::string& Text);
