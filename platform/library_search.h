// Where this process looks for the DLLs it and the system libraries load by
// name.
#pragma once

#include "platform/handles.h"

namespace platform {

// Limits the search for DLLs loaded by name from now on to the system
// directory, so that none is taken from the program's own folder (often a
// download folder others can write to) or the current directory.
void RestrictLibrarySearchToSystem();

// A DLL loaded with LoadLibrary, freed by its owner.
struct ModuleTraits {
    static HMODULE Invalid() noexcept { return nullptr; }
    static void Close(HMODULE module) noexcept { FreeLibrary(module); }
};
using UniqueModule = UniqueResource<HMODULE, ModuleTraits>;

// Loads the system library `name` ("winhttp.dll") from the system directory
// only, never from the program's folder; empty when it cannot be loaded.
UniqueModule LoadSystemLibrary(const wchar_t* name);

}  // namespace platform
