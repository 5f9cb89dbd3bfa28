#include "platform/buffered_writer.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace platform {

TBufferedWriter::TBufferedWriter(HANDLE handle, bool writeThrough) noexcept
    : handle_(handle), writeThrough_(writeThrough), buffer_{}
{
}

void TBufferedWriter::Write(const std::string& bytes)
{
    if (writeThrough_) {
        WriteOut(bytes.data(), bytes.size());
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t chunk = std::min(kBufferSize - used_, bytes.size() - done);
        std::memcpy(buffer_ + used_, bytes.data() + done, chunk);
        used_ += chunk;
        done += chunk;
        if (used_ == kBufferSize) Flush();
    }
}

void TBufferedWriter::Flush()
{
    const size_t pending = used_;
    used_ = 0;
    WriteOut(buffer_, pending);
}

void TBufferedWriter::WriteOut(const char* data, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr))
            RaiseInOutError(GetLastError());
        // A write that takes nothing would loop for ever; the class library
        // reports a short write as a full disk.
        if (written == 0) RaiseInOutError(101);
        data += written;
        size -= written;
    }
}

}  // namespace platform
