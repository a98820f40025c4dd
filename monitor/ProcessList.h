#pragma once
#include "monitor/ExecCommand.h"

#include <string>
#include <vector>

// Every process on the machine, as the tick and the picker read names from.
extern const char* const ProcessListCommand;

// ps prints every byte of a name that is no character of its locale as '?',
// and the list and the file names are UTF-8 whatever the session's locale:
// ps reads them in a UTF-8 one (C.UTF-8 is there on every Debian without
// the locales package). PS_FORMAT, PS_PERSONALITY and CMD_ENV would make it
// print another format than the default one the names are cut from. Every
// other program keeps the user's environment, and so the user's language.
TCommandEnvironment ProcessListEnvironment();

// The lines of "ps -A" as Runner runs it in that environment.
std::vector<std::string> ListProcesses(TCommandRunner& Runner);
