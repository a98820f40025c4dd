#pragma once
#include <string>
#include <vector>

// Splits a command line into words: blanks, tabs, CR and LF separate words,
// a '...' or "..." span keeps its separators, and a word wrapped whole in one
// kind of quote loses that pair. No escapes; empty words are dropped.
std::vector<std::string> SplitCommandLine(const std::string& CommandLine);

// Finds the file to run for a program word. A word holding a '/' is a path
// (relative to the working directory unless absolute); a bare name is looked
// for in each absolute entry of Path, in order, and never in the working
// directory or below it: empty and relative entries are skipped. Existence
// is enough. Returns "" when nothing is found.
std::string FindProgram(const std::string& Word, const std::string& Path);
