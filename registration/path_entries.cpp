#include "registration/path_entries.h"

#include <windows.h>

#include <string_view>

namespace {

std::wstring_view WithoutTrailingBackslash(std::wstring_view entry)
{
    if (!entry.empty() && entry.back() == L'\\') entry.remove_suffix(1);
    return entry;
}

// Ordinal, upper-case folding comparison: how NTFS matches names, and
// independent of the user's locale. `wanted` has its backslash trimmed.
bool SameEntry(std::wstring_view entry, std::wstring_view wanted)
{
    if (entry.empty()) return false;
    entry = WithoutTrailingBackslash(entry);
    return CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), wanted.data(),
                                static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
}

// Every entry, empty ones included: n separators give n + 1 entries. Views
// into `pathValue`, so a long Path costs no copies.
std::vector<std::wstring_view> SplitEntries(const std::wstring& pathValue)
{
    std::vector<std::wstring_view> entries;
    const std::wstring_view value = pathValue;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find(L';', start);
        entries.push_back(value.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos) return entries;
        start = end + 1;
    }
}

}  // namespace

bool PathHasEntry(const std::wstring& pathValue, const std::wstring& directory)
{
    const std::wstring_view wanted = WithoutTrailingBackslash(directory);
    for (const std::wstring_view entry : SplitEntries(pathValue))
        if (SameEntry(entry, wanted)) return true;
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
    const std::wstring_view wanted = WithoutTrailingBackslash(directory);
    std::wstring kept;
    bool first = true;
    for (const std::wstring_view entry : SplitEntries(pathValue)) {
        if (SameEntry(entry, wanted)) continue;
        if (!first) kept += L';';
        kept += entry;
        first = false;
    }
    return kept;
}

std::vector<std::wstring> EntriesBefore(const std::wstring& pathValue, const std::wstring& directory)
{
    const std::wstring_view wanted = WithoutTrailingBackslash(directory);
    std::vector<std::wstring> before;
    for (const std::wstring_view entry : SplitEntries(pathValue)) {
        if (SameEntry(entry, wanted)) return before;
        if (!entry.empty()) before.emplace_back(entry);
    }
    return {};
}
