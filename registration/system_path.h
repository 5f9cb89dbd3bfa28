// Appending a directory to the machine-wide Path.
#pragma once

#include <string>

// Appends `directory` (ANSI) to the machine-wide Path unless it is already
// an entry, announces the change and writes one console line saying what
// happened. Returns true when the directory is an entry of Path afterwards.
// Raises ERegistryException when Path has another type than a string, or
// cannot be read or written.
bool AddToSystemPath(const std::string& directory);
