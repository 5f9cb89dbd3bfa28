#include "platform/console.h"

#include "platform/ansi_text.h"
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

struct StandardOutput {
    std::unique_ptr<TBufferedWriter> writer;
    // A reader that went away does not come back: once standard output has
    // failed, every later line fails the same way, at once.
    std::optional<EInOutError> failure;
};

// Both states live at namespace scope, made before main, rather than as
// statics inside their functions: those would each take a guard against two
// threads making them at once, which a program with one thread does not
// need and which brings in the runtime's guard and thread code.
StandardOutput standardOutput;

StandardOutput& Output()
{
    return standardOutput;
}

// The handle is looked at on first use, so that a missing standard output
// fails the first line rather than the start of the program.
TBufferedWriter& OpenStandardOutput()
{
    auto& writer = Output().writer;
    if (!writer) {
        const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
        const std::optional<DWORD> type = UsableFileType(handle);
        if (!type) RaiseInOutError(kOutputNotOpen);
        writer = std::make_unique<TBufferedWriter>(handle, *type == FILE_TYPE_CHAR);
    }
    return *writer;
}

// Runs `action` on standard output; its first failure is kept and raised
// again by every later call.
template <typename Action>
void OnStandardOutput(Action action)
{
    StandardOutput& output = Output();
    if (output.failure) throw *output.failure;
    try {
        action();
    } catch (const EInOutError& failure) {
        output.failure = failure;
        throw;
    }
}

struct LineDecoration {
    std::string prefix;
    std::function<void(const std::string&)> copy;
    bool offStandardOutput = false;
};

LineDecoration lineDecoration;

LineDecoration& Decoration()
{
    return lineDecoration;
}

void WriteToStandardOutput(const std::string& bytes)
{
    OnStandardOutput([&bytes] { OpenStandardOutput().Write(bytes); });
}

}  // namespace

void WriteLine(const std::string& bytes)
{
    const LineDecoration& decoration = Decoration();
    const std::string line = decoration.prefix + bytes;
    if (!decoration.offStandardOutput) WriteToStandardOutput(line + "\r\n");
    if (decoration.copy) decoration.copy(ToUtf8(line, kLineCodePage));
}

void WriteUnicodeLine(const std::wstring& text)
{
    const LineDecoration& decoration = Decoration();
    if (decoration.copy) decoration.copy(ToUtf8(decoration.prefix, kLineCodePage) + WideToUtf8(text));
    if (!decoration.offStandardOutput)
        WriteToStandardOutput(decoration.prefix + WideToCodePage(text, kLineCodePage) + "\r\n");
}

void SetLinePrefix(const std::string& prefix)
{
    Decoration().prefix = prefix;
}

void KeepLinesOffStandardOutput(bool off)
{
    Decoration().offStandardOutput = off;
}

void WriteOutput(const std::string& bytes)
{
    WriteToStandardOutput(bytes);
}

void CopyLinesTo(std::function<void(const std::string& utf8Line)> copy)
{
    Decoration().copy = std::move(copy);
}

unsigned ConsoleOutputCodePage()
{
    const UINT codePage = GetConsoleOutputCP();
    return codePage != 0 ? codePage : GetOEMCP();
}

void WriteToStandardError(const std::string& bytes) noexcept
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void FlushOutput()
{
    if (Output().writer) OnStandardOutput([] { Output().writer->Flush(); });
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
    FlushOutput();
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
