// Where this process looks for the DLLs it and the system libraries load by
// name.
#pragma once

#include "platform/handles.h"

namespace platform {

FARPROC FindProcedure(const UniqueModule& library, const char* procedure);

// Limits the search for DLLs loaded by name from now on to the system
// directory, so that none is taken from the program's own folder (often a
// download folder others can write to) or the current directory.
void RestrictLibrarySearchToSystem();

// Loads the system library `name` ("bcrypt.dll") from the system directory
// only, at the moment it is needed: an import would be resolved before main
// runs, from the program's own folder first. Raises Exception when it
// cannot be loaded.
UniqueModule LoadSystemLibrary(const wchar_t* name);

// The address of `procedure` in `library`, as the caller's function type.
// Raises Exception when the library lacks it.
template <typename Function>
Function SystemProcedure(const UniqueModule& library, const char* procedure)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(FindProcedure(library, procedure)));
}

}  // namespace platform
