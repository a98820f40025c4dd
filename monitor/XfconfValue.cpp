#include "monitor/XfconfValue.h"

#include <stdexcept>
#include <string>
#include <vector>

std::optional<bool> ReadXfconfBool(TCommandRunner& Runner, const char* ReadCommand, const char* ListCommand,
                                   const char* Property)
{
  std::vector<std::string> Value;
  try {
    Value = Runner.Run(ReadCommand, true);
  } catch (const std::runtime_error&) {
    // xfconf-query fails alike for a property never set and for a settings
    // daemon that cannot be reached, in the user's language; the channel's
    // list tells them apart.
    for (const std::string& Listed : Runner.Run(ListCommand, true))
      if (Listed == Property)
        throw;
    return std::nullopt;
  }
  if (Value.size() == 1 && (Value[0] == "true" || Value[0] == "false"))
    return Value[0] == "true";
  throw std::runtime_error(std::string("Unexpected value of ") + Property + ": \""
                           + (Value.empty() ? "" : Value[0]) + "\"");
}
