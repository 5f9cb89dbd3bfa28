#include "platform/environment.h"

#include "platform/ansi_text.h"
#include "platform/errors.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace platform {

std::wstring TempDirectory()
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TEMP", value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) RaiseInOutError(length ? ERROR_FILENAME_EXCED_RANGE : ERROR_PATH_NOT_FOUND);
    std::wstring directory(value, length);
    if (directory.back() != L'\\') directory += L'\\';
    return directory;
}

std::wstring ProgramDataDirectory()
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", value, MAX_PATH);
    std::wstring directory(value, length > 0 && length < MAX_PATH ? length : 0);
    if (directory.empty()) {
        if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, value) != S_OK)
            RaiseInOutError(ERROR_PATH_NOT_FOUND);
        directory = value;
    }
    if (directory.size() > 3 && directory.back() == L'\\') directory.pop_back();
    return directory;
}

std::vector<std::wstring> CommandLineArguments()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) RaiseLastError("CommandLineToArgvW");
    std::vector<std::wstring> result(arguments + (count > 0 ? 1 : 0), arguments + count);
    LocalFree(arguments);
    return result;
}

std::wstring ExpandEnvironment(const std::wstring& text)
{
    DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    // A variable may grow between the calls; ask again until it fits.
    while (size > 0) {
        std::wstring expanded(size, L'\0');
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
        if (needed <= size) {
            expanded.resize(needed > 0 ? needed - 1 : 0);
            return expanded;
        }
        size = needed;
    }
    return text;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GetEnvironmentString(const std::string& name)
{
    std::string value;
    DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    // The value may change between the calls; ask again until it fits.
    while (size > 0) {
        value.resize(size);
        const DWORD length = GetEnvironmentVariableA(name.c_str(), value.data(), size);
        if (length < size) {
            value.resize(length);
            return value;
        }
        size = length;
    }
    return {};
}

void SetEnvironmentString(const std::string& name, const std::string& value)
{
    if (!SetEnvironmentVariableA(name.c_str(), value.c_str()))
        RaiseLastError("SetEnvironmentVariable");
}

std::string SystemDirectory()
{
    char buffer[kMaxPath];
    const UINT length = GetSystemDirectoryA(buffer, kMaxPath);
    if (length == 0 || length >= kMaxPath) RaiseLastError("GetSystemDirectory");
    return std::string(buffer, length);
}

std::string FullPathName(const std::string& path)
{
    char buffer[kMaxPath];
    const DWORD length = GetFullPathNameA(path.c_str(), kMaxPath, buffer, nullptr);
    if (length == 0 || length >= kMaxPath) return {};
    return std::string(buffer, length);
}

std::wstring FullPathName(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The current directory may change between the calls; ask again until it fits.
    while (size > 0) {
        std::wstring full(size, L'\0');
        const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (length < size) {
            full.resize(length);
            return full;
        }
        size = length;
    }
    return {};
}

void PrependToProcessPath(const std::vector<std::string>& directories)
{
    if (directories.empty()) return;
    // UTF-16 here, so that entries outside the ANSI code page in the
    // inherited PATH reach the batch unchanged.
    std::wstring value;
    for (const std::string& directory : directories) {
        if (!value.empty()) value += L';';
        value += AnsiToWide(directory);
    }
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size > 0) {
        std::wstring old(size, L'\0');
        old.resize(GetEnvironmentVariableW(L"PATH", old.data(), size));
        value += L';' + old;
    }
    if (!SetEnvironmentVariableW(L"PATH", value.c_str()))
        RaiseLastError("SetEnvironmentVariable");
}

}  // namespace platform
