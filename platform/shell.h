// Starting a file through the shell, and waiting.
#pragma once

#include "platform/handles.h"

#include <windows.h>

#include <string>

namespace platform {

struct ShellStart {
    bool accepted = false;  // false: the shell refused to start the file
    UniqueHandle process;   // may be empty even when accepted
};

// Opens `file` with the shell's "open" verb in a window of its own
// (SW_SHOW), no parameters, with `directory` as its working directory
// ("": ours).
ShellStart StartThroughShell(const std::string& file, const std::string& directory);

// Returns the process's exit code once it has ended.
DWORD WaitForProcess(const UniqueHandle& process);

void Pause(unsigned milliseconds);

}  // namespace platform
