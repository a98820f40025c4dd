#pragma once
#include <string>
#include <vector>

// Splits text into lines at LF, CR or CR LF. A last line without a break
// counts; a break at the very end adds no empty line; "" gives no lines.
std::vector<std::string> SplitLines(const std::string& Text);
