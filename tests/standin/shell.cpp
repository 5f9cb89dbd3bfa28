// Stand-in for the command shell, given to a program as COMSPEC: Wine starts
// a batch file through COMSPEC, with the window state the starter asked for,
// while cmd.exe passes none on to the batch's commands. When
// PYSETUP_SHELL_LOG names a file it appends one line to it: 1 if
// STARTF_USESHOWWINDOW was set (else 0), a tab, the show state, a tab, when
// this process was created (100-ns units of the system clock, as
// GetProcessTimes gives it), a tab, its command line. With
// PYSETUP_SHELL_PRINT set it writes that text and a line end to its
// standard output. With PYSETUP_SHELL_END_AT_ONCE set it then ends with
// exit code 0, as a batch that does nothing would; with
// PYSETUP_SHELL_ENDLESS_LINE set it writes one line without end until the
// reader goes away, and ends; otherwise the real
// cmd.exe runs that command line, with the standard handles this program
// was given, if any, and its exit code is this program's.
#include "append_line.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// The command line after this program's own name.
std::string Arguments()
{
    const std::string line = GetCommandLineA();
    size_t end = 0;
    if (!line.empty() && line[0] == '"')
        end = line.find('"', 1);
    else
        end = line.find(' ');
    return end == std::string::npos ? std::string() : line.substr(end + (line[0] == '"' ? 1 : 0));
}

}  // namespace

int main()
{
    STARTUPINFOA own = {};
    own.cb = sizeof own;
    GetStartupInfoA(&own);
    const std::string arguments = Arguments();

    const char* log = std::getenv("PYSETUP_SHELL_LOG");
    if (log && *log) {
        FILETIME created = {}, ended, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
        const ULONGLONG createdAt = (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        const std::string line = std::string((own.dwFlags & STARTF_USESHOWWINDOW) ? "1" : "0") + "\t" +
                                 std::to_string(own.wShowWindow) + "\t" + std::to_string(createdAt) + "\t" +
                                 GetCommandLineA() + "\r\n";
        if (!AppendLine(log, line)) return 2;
    }
    const char* print = std::getenv("PYSETUP_SHELL_PRINT");
    if (print && *print) {
        const std::string line = std::string(print) + "\r\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    // A line that never ends, written until nobody reads it any more.
    const char* endless = std::getenv("PYSETUP_SHELL_ENDLESS_LINE");
    if (endless && *endless) {
        const std::string chunk(1 << 20, 'x');
        DWORD written = 0;
        while (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), chunk.data(), static_cast<DWORD>(chunk.size()), &written,
                         nullptr)) {
        }
        return 0;
    }
    const char* endAtOnce = std::getenv("PYSETUP_SHELL_END_AT_ONCE");
    if (endAtOnce && *endAtOnce) return 0;

    // As a batch busy with a silent command: PYSETUP_SHELL_DELAY_MS makes it
    // wait that long before cmd.exe runs.
    const char* delay = std::getenv("PYSETUP_SHELL_DELAY_MS");
    if (delay && *delay) Sleep(std::strtoul(delay, nullptr, 10));

    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string cmd = std::string(system) + "\\cmd.exe";
    std::string commandLine = "\"" + cmd + "\"" + arguments;
    // The batch's window keeps the state this one was given, and its
    // output goes where this one's was sent.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = own.dwFlags & (STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES);
    startup.wShowWindow = own.wShowWindow;
    const bool handlesGiven = (own.dwFlags & STARTF_USESTDHANDLES) != 0;
    if (handlesGiven) {
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(cmd.c_str(), commandLine.data(), nullptr, nullptr, handlesGiven, 0, nullptr, nullptr,
                        &startup, &process))
        return 3;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
