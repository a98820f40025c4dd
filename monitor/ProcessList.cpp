#include "monitor/ProcessList.h"

const char* const ProcessListCommand = "ps -A";

// Made for each run: a check may still run while the program's statics go.
TCommandEnvironment ProcessListEnvironment()
{
  return {{{"LC_ALL", "C.UTF-8"}}, {"PS_FORMAT", "PS_PERSONALITY", "CMD_ENV"}};
}

std::vector<std::string> ListProcesses(TCommandRunner& Runner)
{
  return Runner.RunIn(ProcessListEnvironment(), ProcessListCommand, true);
}
