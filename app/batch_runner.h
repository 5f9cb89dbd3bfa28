// Writing the setup script to a batch file and running it.
#pragma once

#include <string>

// Writes `commands` and one more CR LF to "command.cmd" in the TEMP
// directory, starts it through the shell in a console window of its own,
// and waits for it to end, reporting each step on the console. Raises
// EInOutError when the batch file cannot be written.
void ExecuteCommands(const std::string& commands);
