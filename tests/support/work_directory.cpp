#include "support/work_directory.h"

#include "platform/ansi_text.h"

#include <windows.h>

#include <stdexcept>

namespace test_support {
namespace {

// UTF-16 calls with the "\\?\" form: the tests' names are not all in the
// ANSI code page, and some paths here are as long as MAX_PATH allows.
std::wstring Long(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

std::string Shown(const std::wstring& path)
{
    return platform::WideToAnsi(path);
}

std::string ErrorText(DWORD code)
{
    return "error " + std::to_string(code);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What is left, with the reason for each, as the caller gets it.
struct Left {
    std::vector<std::wstring> paths;
    std::vector<std::string> lines;

    void Add(const std::wstring& path, const std::string& why)
    {
        paths.push_back(path);
        lines.push_back(Shown(path) + ": " + why);
    }
    bool HasBelow(const std::wstring& directory) const
    {
        for (const std::wstring& path : paths)
            if (path.compare(0, directory.size() + 1, directory + L"\\") == 0) return true;
        return false;
    }
};

struct Entry {
    std::wstring path;
    DWORD attributes;
    bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// What Windows lists in `directory`, "." and ".." left out; a symbolic link
// that leads nowhere is not among them.
std::vector<Entry> List(const std::wstring& directory, Left& left)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Long(directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        left.Add(directory, "cannot be listed, " + ErrorText(GetLastError()));
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({directory + L"\\" + name, found.dwFileAttributes});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

// Moves a new empty file of ours over `path`; "" when done, else why not.
std::string ReplaceByOwnFile(const std::wstring& path)
{
    const std::wstring directory = path.substr(0, path.find_last_of(L'\\'));
    for (unsigned n = 1; n <= 100; ++n) {
        const std::wstring own = directory + L"\\~rm" + std::to_wstring(n) + L".tmp";
        HANDLE file = CreateFileW(Long(own).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return "no file could be made beside it to replace it, " + ErrorText(error);
        }
        CloseHandle(file);
        if (MoveFileExW(Long(own).c_str(), Long(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return "";
        const DWORD error = GetLastError();
        DeleteFileW(Long(own).c_str());
        return "cannot be replaced, " + ErrorText(error) + " (held open by a process still running?)";
    }
    return "no free name beside it to replace it with";
}

// What the tear-down made its own: file names replaced by files of ours,
// and the real directories, deepest first.
struct Ours {
    std::vector<std::wstring> files;
    std::vector<std::wstring> directories;
};

// First every file name in the tree becomes a plain file of ours, so that
// deleting one afterwards cannot leave a link elsewhere leading nowhere, and
// nothing is deleted that was not replaced.
void ReplaceFileNames(const std::wstring& directory, Ours& ours, Left& left)
{
    for (const Entry& entry : List(directory, left)) {
        if (entry.IsDirectory() && entry.IsLink())
            left.Add(entry.path, "a link to a directory, left as it is (removing it would remove what it leads to)");
        else if (entry.IsDirectory())
            ReplaceFileNames(entry.path, ours, left);
        else if (const std::string why = ReplaceByOwnFile(entry.path); why.empty())
            ours.files.push_back(entry.path);
        else
            left.Add(entry.path, why);
    }
    ours.directories.push_back(directory);
}

void DeleteOurs(const Ours& ours, Left& left)
{
    for (const std::wstring& file : ours.files)
        if (!DeleteFileW(Long(file).c_str())) left.Add(file, "cannot be deleted, " + ErrorText(GetLastError()));
    for (const std::wstring& directory : ours.directories) {
        if (RemoveDirectoryW(Long(directory).c_str())) continue;
        const DWORD error = GetLastError();
        // Still holding what is already reported: no news.
        if (error == ERROR_DIR_NOT_EMPTY && left.HasBelow(directory)) {
            left.paths.push_back(directory);
            continue;
        }
        left.Add(directory, "cannot be removed, " + ErrorText(error) +
                                (error == ERROR_DIR_NOT_EMPTY
                                     ? " (nothing more is listed in it: a symbolic link that leads nowhere?)"
                                     : ""));
    }
}

}  // namespace

std::string CreateNewDirectory(const std::string& parent, const std::string& stem)
{
    for (unsigned n = 1; n <= 1000; ++n) {
        const std::string directory = parent + stem + "-" + std::to_string(n);
        if (CreateDirectoryA(directory.c_str(), nullptr)) return directory;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + directory + ": " + ErrorText(error));
    }
    throw std::runtime_error("no free name for a new directory " + parent + stem + "-N");
}

std::string RemoveFileName(const std::string& path)
{
    const std::wstring name = platform::AnsiToWide(path);
    if (std::string why = ReplaceByOwnFile(name); !why.empty()) return why;
    if (!DeleteFileW(Long(name).c_str())) return "cannot be deleted, " + ErrorText(GetLastError());
    return "";
}

std::vector<std::string> RemoveTree(const std::string& directory)
{
    Left left;
    const std::wstring root = platform::AnsiToWide(directory);
    if (root.empty() || !Exists(root)) return {};
    Ours ours;
    ReplaceFileNames(root, ours, left);
    DeleteOurs(ours, left);
    if (left.lines.empty() && Exists(root)) left.Add(root, "still there after being removed");
    return left.lines;
}

}  // namespace test_support
