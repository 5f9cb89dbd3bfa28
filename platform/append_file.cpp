#include "platform/append_file.h"

#include "platform/errors.h"

namespace platform {

TAppendFile::TAppendFile(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr))
{
    if (!file_) RaiseInOutError(GetLastError());
}

void TAppendFile::Write(const std::string& bytes) noexcept
{
    DWORD written = 0;
    WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string LocalTimestamp()
{
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    FILETIME local;
    FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME time;
    FileTimeToSystemTime(&local, &time);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // 100-ns ticks to whole minutes east of UTC.
    const long long offset = (ticks(local) - ticks(utc)) / 600000000LL;
    const unsigned distance = static_cast<unsigned>(offset < 0 ? -offset : offset);
    // wsprintfA (user32, imported anyway) rather than snprintf, whose MinGW
    // version brings a whole printf with floating point, some 25 KB.
    char text[40];
    wsprintfA(text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
              time.wMinute, time.wSecond, offset < 0 ? '-' : '+', distance / 60, distance % 60);
    return text;
}

std::string SystemMessage(DWORD code)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string message = length ? std::string(buffer, length) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace platform
