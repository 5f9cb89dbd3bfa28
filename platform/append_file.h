// A file that text is appended to, such as a run log.
#pragma once

#include "platform/handles.h"

#include <string>

namespace platform {

class TAppendFile {
public:
    // Opens `path` for appending, creating it when missing and never
    // truncating it; others may read it meanwhile. Raises EInOutError with
    // the Windows code when that fails.
    explicit TAppendFile(const std::wstring& path);

    // Appends the bytes at once, so that what was written survives a run
    // that ends early. A failed write is not reported: the console remains
    // the run's report.
    void Write(const std::string& bytes) noexcept;

private:
    UniqueFile file_;
};

// The local date and time in ISO 8601 with the offset from UTC
// ("2026-12-22T19:30:05+08:00").
std::string LocalTimestamp();

// The system's message text for a Windows error code, without its line end.
std::string SystemMessage(DWORD code);

}  // namespace platform
