#include "platform/shell.h"

#include "platform/errors.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

ShellStart StartThroughShell(const std::string& file, const std::string& directory)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // No error box on a refused start: this tool often runs unattended, and
    // the refusal is reported on the console instead.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = SW_SHOW;
    ShellStart start;
    start.accepted = ShellExecuteExA(&info) != FALSE;
    start.process.reset(start.accepted ? info.hProcess : nullptr);
    return start;
}

DWORD WaitForProcess(const UniqueHandle& process)
{
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
        RaiseLastError("GetExitCodeProcess");
    return exitCode;
}

void Pause(unsigned milliseconds)
{
    Sleep(milliseconds);
}

}  // namespace platform
