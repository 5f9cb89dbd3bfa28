// Loads a DLL by name, the way a system library loads its helpers, after
// restricting the search as pysetup does ("restricted") or without it
// ("open"), and prints the path of what it got.
#include "platform/library_search.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "restricted") == 0) platform::RestrictLibrarySearchToSystem();
    const HMODULE module = LoadLibraryA(argv[2]);
    char path[MAX_PATH] = {};
    if (module) GetModuleFileNameA(module, path, MAX_PATH);
    std::printf("%s\n", module ? path : "(not loaded)");
    return module ? 0 : 1;
}
