// A text file on disk, created anew and written through a 128-byte buffer.
#pragma once

#include "platform/buffered_writer.h"
#include "platform/handles.h"

#include <string>

namespace platform {

class TTextFile {
public:
    // Creates the file, or truncates it if it exists; shared for reading.
    // Raises EInOutError with the Windows code when that fails.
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

}  // namespace platform
