// Writing the setup script to a batch file and running it.
#pragma once

#include <string>

// How the batch runs.
enum class BatchWindow {
    // Through the shell, in a console window of its own, shown: someone is
    // there to watch it.
    Own,
    // Through the command interpreter without a window; what it prints
    // becomes part of the run's output and log (an unattended run).
    None,
};

// Writes `commands` and one more CR LF to "command.cmd" in the TEMP
// directory, runs it with `workingDirectory` as its current directory as
// `window` says, and waits for it to end, reporting each step on the
// console. Returns true only when the batch was started, waited for and
// ended with exit code 0. Raises EInOutError when the batch file cannot be
// written.
bool ExecuteCommands(const std::string& commands, const std::string& workingDirectory, BatchWindow window);
