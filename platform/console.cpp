#include "platform/console.h"

#include "platform/buffered_writer.h"
#include "platform/errors.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace platform {
namespace {

// The handle's file type; FILE_TYPE_UNKNOWN with an error set, or no handle
// at all, means it cannot be used.
std::optional<DWORD> UsableFileType(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return std::nullopt;
    return type;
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
        const std::optional<DWORD> type = UsableFileType(handle);
        if (!type) RaiseInOutError(kOutputNotOpen);
        output = std::make_unique<TBufferedWriter>(handle, *type == FILE_TYPE_CHAR);
    }
    return *output;
}

struct LineDecoration {
    std::string prefix;
    std::function<void(const std::string&)> copy;
};

LineDecoration& Decoration()
{
    static LineDecoration decoration;
    return decoration;
}

}  // namespace

void WriteLine(const std::string& bytes)
{
    const LineDecoration& decoration = Decoration();
    const std::string line = decoration.prefix + bytes;
    OpenStandardOutput().Write(line + "\r\n");
    if (decoration.copy) decoration.copy(line);
}

void SetLinePrefix(const std::string& prefix)
{
    Decoration().prefix = prefix;
}

void CopyLinesTo(std::function<void(const std::string& line)> copy)
{
    Decoration().copy = std::move(copy);
}

void WriteToStandardError(const std::string& bytes) noexcept
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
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
    if (!UsableFileType(input)) RaiseInOutError(kInputNotOpen);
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
