// A DLL planted beside a program under a system library's name: when it is
// loaded it appends the loading program's path to "<its own path>.loaded".
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char marker[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameA(self, marker, MAX_PATH);
    lstrcpyA(marker + length, ".loaded");
    char program[MAX_PATH + 2] = {};
    DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
    program[programLength++] = '\n';
    const HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, program, programLength, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
