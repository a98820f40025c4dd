#pragma once
#include <string>

// "hh:nn:ss: message", 24-hour local time of day.
std::string FormatLogLine(int Hour, int Minute, int Second, const std::string& Message);

// The same for the current local time.
std::string LogLineNow(const std::string& Message);
