// Reading who owns a file or directory and who may do what with it.
#pragma once

#include "platform/handles.h"

#include <string>

namespace platform {

// The owner and DACL of `path` (ANSI) as one security descriptor; empty when
// they cannot be read (the path does not exist, or we may not read them).
UniqueLocalMemory ReadOwnerAndDacl(const std::string& path);
UniqueLocalMemory ReadOwnerAndDacl(const std::wstring& path);  // the same, for a path in UTF-16

}  // namespace platform
