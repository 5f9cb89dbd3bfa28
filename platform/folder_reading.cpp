#include "platform/folder_reading.h"

#include <windows.h>

namespace platform {

FolderReader& FileSystem()
{
    struct Plain : FolderReader {};
    static Plain plain;
    return plain;
}

std::vector<DirectoryEntry> ListDirectory(const std::wstring& directory)
{
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW found;
    // The basic information only (no short names) and large fetches: a
    // site-packages may hold thousands of names.
    const UniqueFind search(FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search.get(), &found));
    return entries;
}

TFileStart::TFileStart(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
{
}

bool TFileStart::ReadMore(std::string& bytes, size_t count)
{
    const size_t start = bytes.size();
    bytes.resize(start + count);
    DWORD read = 0;
    const bool ok = ReadFile(file_.get(), &bytes[start], static_cast<DWORD>(count), &read, nullptr) != FALSE;
    bytes.resize(start + read);
    return ok && read > 0;
}

}  // namespace platform
