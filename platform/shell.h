// Starting a file through the shell, and waiting.
#pragma once

#include "platform/handles.h"

#include <string>

namespace platform {

struct ShellStart {
    bool accepted = false;  // false: the shell refused to start the file
    UniqueHandle process;   // may be empty even when accepted
};

// Opens `file` with the shell's "open" verb in a window of its own
// (SW_SHOW), no parameters, in the current directory.
ShellStart StartThroughShell(const std::string& file);

// Returns when the process has ended.
void WaitForProcess(const UniqueHandle& process);

void Pause(unsigned milliseconds);

}  // namespace platform
