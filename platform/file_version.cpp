#include "platform/file_version.h"

#include "platform/handles.h"

#include <windows.h>

#include <cstring>

namespace platform {

std::optional<std::array<unsigned, 4>> FileVersion(const std::wstring& path)
{
    // As data: a 64-bit python.exe opens in a 32-bit process too, and
    // nothing of it runs.
    UniqueModule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    // Wine maps no image of a machine it cannot run (ARM64) as an image;
    // as a plain data file its resources still read.
    if (!module) module.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) return std::nullopt;
    const HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    const HGLOBAL loaded = found ? LoadResource(module.get(), found) : nullptr;
    const auto* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module.get(), found) : 0;
    // The fixed part follows the block's key, on a 32-bit boundary: found
    // by its signature.
    for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, bytes + at, sizeof info);
        if (info.dwSignature == 0xFEEF04BD)
            return std::array<unsigned, 4>{HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                                           HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS)};
    }
    return std::nullopt;
}

}  // namespace platform
