// Runs the command line that follows its own name, with the handles and
// environment it was given, and writes the program's whole exit code in
// decimal to the file PYSETUP_EXIT_CODE_FILE names: on Linux a Wine
// program's exit code reaches the shell cut to its low byte (3010 as 194).
// Ends with the same code; 1 with nothing written when the program cannot
// be started.
#include <windows.h>

#include <string>

int main()
{
    // The rest of our own command line, from the first blank outside quotes.
    const wchar_t* rest = GetCommandLineW();
    for (bool quoted = false; *rest && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest)
        if (*rest == L'"') quoted = !quoted;
    while (*rest == L' ' || *rest == L'\t') ++rest;
    std::wstring commandLine = rest;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    char file[MAX_PATH] = {};
    if (GetEnvironmentVariableA("PYSETUP_EXIT_CODE_FILE", file, MAX_PATH)) {
        const HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            const std::string text = std::to_string(code) + "\r\n";
            DWORD written = 0;
            WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(out);
        }
    }
    return static_cast<int>(code);
}
