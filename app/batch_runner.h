// Writing the setup script to a batch file and running it.
#pragma once

#include <string>

// Writes `commands` and one more CR LF to "command.cmd" in the TEMP
// directory, starts it through the shell in a console window of its own
// with `workingDirectory` as its current directory, and waits for it to
// end, reporting each step on the console. Returns true only when the batch
// was started, waited for and ended with exit code 0. Raises EInOutError
// when the batch file cannot be written.
bool ExecuteCommands(const std::string& commands, const std::string& workingDirectory);
