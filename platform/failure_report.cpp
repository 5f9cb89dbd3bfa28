#include "platform/failure_report.h"

#include "platform/console.h"
#include "platform/errors.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

struct ModulePlace {
    std::string fileName;
    uintptr_t offset = 0;
};

ModulePlace LocateAddress(const void* address)
{
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module))
        module = GetModuleHandleA(nullptr);
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    std::string fileName(path, length);
    const size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string::npos) fileName.erase(0, slash + 1);
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return {fileName, at >= base ? at - base : 0};
}

// The console shows standard error in the OEM code page.
void WriteOemToStandardError(const std::string& ansi)
{
    std::vector<char> oem(ansi.begin(), ansi.end());
    oem.push_back('\0');
    CharToOemA(oem.data(), oem.data());
    WriteToStandardError(std::string(oem.data(), ansi.size()));
}

void Report(const char* className, const std::string& message, const void* raisedAt) noexcept
{
    FlushOutputQuietly();
    try {
        WriteOemToStandardError(FormatFailureReport(className, message, raisedAt));
    } catch (...) {
        // Out of memory while reporting: the exit code still tells.
    }
}

}  // namespace

std::string FormatFailureReport(const char* className, const std::string& message,
                                const void* raisedAt)
{
    const ModulePlace place = LocateAddress(raisedAt);
    char address[16];
    wsprintfA(address, "%08X", static_cast<unsigned>(place.offset));
    const bool addStop = !message.empty() && message.back() != '.';
    return "Exception " + std::string(className) + " in module " + place.fileName + " at " +
           address + ".\r\n" + message + (addStop ? "." : "") + "\r\n\r\n";
}

void ReportUncaughtFailure(const Exception& failure) noexcept
{
    Report(failure.ClassName(), failure.Message(), failure.RaisedAt());
}

void ReportUncaughtFailure(const char* className, const std::string& message) noexcept
{
    Report(className, message, nullptr);
}

}  // namespace platform
