#include "platform/library_search.h"

#include <windows.h>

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

}  // namespace platform
