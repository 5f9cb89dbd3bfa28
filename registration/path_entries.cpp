#include "registration/path_entries.h"

#include <windows.h>

namespace {

std::wstring WithoutTrailingBackslash(std::wstring entry)
{
    if (!entry.empty() && entry.back() == L'\\') entry.pop_back();
    return entry;
}

// Ordinal, upper-case folding comparison: how NTFS matches names, and
// independent of the user's locale.
bool SameEntry(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool PathHasEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    const std::wstring wanted = WithoutTrailingBackslash(directory);
    size_t start = 0;
    while (start <= pathValue.size()) {
        size_t end = pathValue.find(L';', start);
        if (end == std::wstring::npos) end = pathValue.size();
        const std::wstring entry = pathValue.substr(start, end - start);
        if (!entry.empty() && SameEntry(WithoutTrailingBackslash(entry), wanted)) return true;
        start = end + 1;
    }
    return false;
}

std::wstring AppendPathEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    if (pathValue.empty()) return directory;
    if (pathValue.back() == L';') return pathValue + directory;
    return pathValue + L";" + directory;
}
