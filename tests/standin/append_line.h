// Appends one line to the log a stand-in keeps, shared with other stand-ins
// writing at the same time; false when the log cannot be opened.
#pragma once

#include <windows.h>

#include <string>

inline bool AppendLine(const char* log, const std::string& line)
{
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return true;
}
