#pragma once
#include <functional>
#include <string>

// Runs Work in a child process as an unprivileged user (nobody, when the
// tests run as root, as CI runs them; the user itself otherwise), so that
// permission faults bite. Returns what Work returned, or the message of the
// exception it threw.
std::string AsUnprivileged(const std::function<std::string()>& Work);
