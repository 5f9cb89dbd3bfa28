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
bool SameEntry(const std::wstring& entry, const std::wstring& directory)
{
    if (entry.empty()) return false;
    const std::wstring a = WithoutTrailingBackslash(entry);
    const std::wstring b = WithoutTrailingBackslash(directory);
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Every entry, empty ones included: n separators give n + 1 entries.
std::vector<std::wstring> SplitEntries(const std::wstring& pathValue)
{
    std::vector<std::wstring> entries;
    size_t start = 0;
    for (;;) {
        const size_t end = pathValue.find(L';', start);
        entries.push_back(pathValue.substr(start, end - start));
        if (end == std::wstring::npos) return entries;
        start = end + 1;
    }
}

}  // namespace

bool PathHasEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    for (const std::wstring& entry : SplitEntries(pathValue))
        if (SameEntry(entry, directory)) return true;
    return false;
}

std::wstring AppendPathEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    if (pathValue.empty()) return directory;
    if (pathValue.back() == L';') return pathValue + directory;
    return pathValue + L";" + directory;
}

std::wstring RemovePathEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    // Joining what is kept takes out exactly one separator per entry
    // removed, and keeps empty entries and every other character.
    std::wstring kept;
    bool first = true;
    for (const std::wstring& entry : SplitEntries(pathValue)) {
        if (SameEntry(entry, directory)) continue;
        if (!first) kept += L';';
        kept += entry;
        first = false;
    }
    return kept;
}

std::vector<std::wstring> EntriesBefore(const std::wstring& pathValue, const std::wstring& directory)
{
    std::vector<std::wstring> before;
    for (const std::wstring& entry : SplitEntries(pathValue)) {
        if (SameEntry(entry, directory)) return before;
        if (!entry.empty()) before.push_back(entry);
    }
    return {};
}
