#include "platform/library_search.h"

#include "platform/errors.h"

#include <windows.h>

#include <string>

namespace platform {

void RestrictLibrarySearchToSystem()
{
    // Looked up, not imported: Windows 7 without KB2533623 lacks it, and an
    // import would keep the program from starting there at all.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Only takes the current directory out of the search; the program's own
    // folder stays first, which nothing short of the call above removes.
    SetDllDirectoryW(L"");
}

UniqueModule LoadSystemLibrary(const wchar_t* name)
{
    UniqueModule library(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Windows without KB2533623 refuses the flag: the full path does the same.
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            library.reset(LoadLibraryExW((std::wstring(system) + L"\\" + name).c_str(), nullptr, 0));
    }
    if (!library) RaiseLastError("LoadLibraryExW");
    return library;
}

FARPROC FindProcedure(const UniqueModule& library, const char* procedure)
{
    const FARPROC address = GetProcAddress(library.get(), procedure);
    if (!address) RaiseLastError("GetProcAddress");
    return address;
}

}  // namespace platform
