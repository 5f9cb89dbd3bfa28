// Text files on disk, written through a 128-byte buffer, and only ever
// created new: nothing that already stands at a name is opened for
// writing; and the one read of a small file given by name.
#pragma once

#include "platform/buffered_writer.h"
#include "platform/handles.h"

#include <optional>
#include <string>

namespace platform {

class TTextFile {
public:
    // Creates `path` as a new file, shared for reading. Raises EInOutError
    // with the Windows code when that fails, 80 when the name exists.
    explicit TTextFile(const std::string& path);

    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Writes the bytes unchanged; raises EInOutError.
    void Write(const std::string& bytes);

    // Writes out the buffer and closes the file; raises EInOutError. A file
    // that is never closed this way (a write failed) is still closed by the
    // destructor, without writing out the rest.
    void Close();

private:
    UniqueFile file_;
    TBufferedWriter writer_;
};

// A text file created new under an unused name in a directory, to be moved
// over its real name once it is complete. Removed again unless it was moved.
class TScratchFile {
public:
    // `directory` ends with a backslash. The name is as long as
    // "command.cmd", so it fits wherever that name fits. Raises EInOutError.
    explicit TScratchFile(const std::string& directory);
    ~TScratchFile();

    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    void Write(const std::string& bytes);

    // Closes the file and renames it over `target`. What stood at `target`
    // is replaced as a name: a link itself, never the file it points to.
    // Raises EInOutError; the file is then still removed by the destructor.
    void MoveOver(const std::string& target);

private:
    std::string path_;
    std::optional<TTextFile> file_;
    bool moved_ = false;
};

// Opens `path` for reading only and shares it for reading only, so that
// while the handle is held nobody can change, replace or delete the file,
// and readers still can read it. Raises EInOutError.
UniqueFile HoldForReading(const std::string& path);

// The first `limit` bytes of the file `path` (all of it when it is shorter),
// read at once: a file that changes later changes nothing read. Raises
// EInOutError with the Windows code when it cannot be opened or read (a
// directory among them).
std::string ReadFileStart(const std::wstring& path, size_t limit);

}  // namespace platform
