#include "platform/console.h"

#include "platform/buffered_writer.h"
#include "platform/errors.h"

#include <windows.h>

#include <memory>

namespace platform {
namespace {

bool IsUsable(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

std::unique_ptr<TBufferedWriter>& StandardOutput()
{
    static std::unique_ptr<TBufferedWriter> output;
    return output;
}

// The handle is looked at on first use, so that a missing standard output
// fails the first line rather than the start of the program.
TBufferedWriter& OpenStandardOutput()
{
    auto& output = StandardOutput();
    if (!output) {
        const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!IsUsable(handle)) RaiseInOutError(kOutputNotOpen);
        const bool isConsole = GetFileType(handle) == FILE_TYPE_CHAR;
        output = std::make_unique<TBufferedWriter>(handle, isConsole);
    }
    return *output;
}

}  // namespace

void WriteLine(const std::string& bytes)
{
    OpenStandardOutput().Write(bytes + "\r\n");
}

void FlushOutput()
{
    if (auto& output = StandardOutput()) output->Flush();
}

void FlushOutputQuietly() noexcept
{
    try {
        FlushOutput();
    } catch (const Exception&) {
    }
}

void ReadLine()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!IsUsable(input)) RaiseInOutError(kInputNotOpen);
    // One byte at a time, so that nothing after the line is consumed.
    for (;;) {
        char byte = 0;
        DWORD read = 0;
        if (!ReadFile(input, &byte, 1, &read, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return;
            RaiseInOutError(error);
        }
        if (read == 0 || byte == '\x1A' || byte == '\n') return;
    }
}

}  // namespace platform
