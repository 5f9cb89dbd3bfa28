// Pure decisions on a PATH-style value (entries separated by ";"), in UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most characters an environment variable can hold.
constexpr size_t kMaxEnvironmentValue = 32767;

// True when `directory` is one of the entries of `pathValue`: whole entries
// are compared, empty ones ignored, one trailing backslash on either side
// ignored, letter case folded as the file system folds it.
bool PathHasEntry(const std::wstring& pathValue, const std::wstring& directory);

// `pathValue` with `directory` appended as a new last entry; a ";" is put in
// between only when one is needed.
std::wstring AppendPathEntry(const std::wstring& pathValue, const std::wstring& directory);

// `pathValue` without every entry that PathHasEntry takes for `directory`,
// each taken out with one of the ";" around it; every other character stays.
std::wstring RemovePathEntry(const std::wstring& pathValue, const std::wstring& directory);

// The non-empty entries of `pathValue`, as stored, that stand before the
// first entry that is `directory`; none when it is not an entry.
std::vector<std::wstring> EntriesBefore(const std::wstring& pathValue, const std::wstring& directory);
