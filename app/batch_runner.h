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

// How the batch ended, as far as the run could see it.
enum class BatchEnd {
    NotRun,     // not written, not started, or not waited for
    Failed,     // ended with an exit code other than 0
    Succeeded,  // ended with exit code 0
};

// Writes `commands` and one more CR LF to "command.cmd" in the TEMP
// directory, runs it with `workingDirectory` as its current directory as
// `window` says, and waits for it to end, reporting each step on the
// console. Raises EInOutError when the batch file cannot be written.
BatchEnd ExecuteCommands(const std::string& commands, const std::string& workingDirectory, BatchWindow window);
