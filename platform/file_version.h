// The version a program's version resource gives its file.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace platform {

// The four numbers of the file version of the program or DLL at `path`
// (its VS_FIXEDFILEINFO), read as data, never run; nullopt when the file
// cannot be opened that way or has no such resource.
std::optional<std::array<unsigned, 4>> FileVersion(const std::wstring& path);

}  // namespace platform
