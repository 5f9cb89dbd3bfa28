// The names in a directory and the bytes at the start of a file, in UTF-16
// names, so that names outside the ANSI code page are found and opened.
#pragma once

#include "platform/handles.h"

#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::wstring name;
    bool directory = false;
};

// The entries of `directory`, "." and ".." left out, in the order the file
// system gives them; none when it does not exist or cannot be listed.
std::vector<DirectoryEntry> ListDirectory(const std::wstring& directory);

// Reads a file from its start, a part at a time, never more than asked for.
class TFileStart {
public:
    // Opens `path` for reading, shared with every other reader and writer;
    // Opened() tells whether that worked.
    explicit TFileStart(const std::wstring& path);

    bool Opened() const { return static_cast<bool>(file_); }

    // Appends up to `count` more bytes to `bytes`; false at the file's end
    // or when the read fails.
    bool ReadMore(std::string& bytes, size_t count);

private:
    UniqueFile file_;
};

// Lists folders and opens files through the functions above; a reader of
// its own may stand in, to see what is read.
class FolderReader {
public:
    virtual std::vector<DirectoryEntry> List(const std::wstring& directory) { return ListDirectory(directory); }
    virtual TFileStart Open(const std::wstring& path) { return TFileStart(path); }

protected:
    ~FolderReader() = default;
};

// The reader that only passes the calls on.
FolderReader& FileSystem();

}  // namespace platform
