// Text output through a 128-byte buffer, as the console (when redirected) and
// the batch file are written.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

class TBufferedWriter {
public:
    static constexpr size_t kBufferSize = 128;

    // Does not own `handle`. With `writeThrough` every Write goes out at once
    // in one call, as a console expects; otherwise bytes go out whenever the
    // buffer fills and on Flush.
    TBufferedWriter(HANDLE handle, bool writeThrough) noexcept;

    // Writes the bytes unchanged; a failed write raises EInOutError.
    void Write(const std::string& bytes);

    // Writes out what is buffered; raises EInOutError if that fails. What
    // failed to go out is dropped, so a later flush does not repeat it.
    void Flush();

private:
    void WriteOut(const char* data, size_t size);

    HANDLE handle_;
    bool writeThrough_;
    char buffer_[kBufferSize];
    size_t used_ = 0;
};

}  // namespace platform
