// Where this process looks for the DLLs it and the system libraries load by
// name.
#pragma once

namespace platform {

// Limits the search for DLLs loaded by name from now on to the system
// directory, so that none is taken from the program's own folder (often a
// download folder others can write to) or the current directory.
void RestrictLibrarySearchToSystem();

}  // namespace platform
