#include "platform/errors.h"

#include <utility>

#if defined(_MSC_VER)
#include <intrin.h>
#pragma intrinsic(_ReturnAddress)
#define PLATFORM_NOINLINE __declspec(noinline)
#define PLATFORM_CALLER_ADDRESS() _ReturnAddress()
#else
#define PLATFORM_NOINLINE __attribute__((noinline))
#define PLATFORM_CALLER_ADDRESS() __builtin_return_address(0)
#endif

namespace platform {

Exception::Exception(std::string message, const void* raisedAt)
    : message_(std::move(message)), raisedAt_(raisedAt)
{
}

EInOutError::EInOutError(DWORD code, const void* raisedAt)
    : Exception(InOutErrorMessage(code), raisedAt), code_(code)
{
}

std::string InOutErrorMessage(DWORD code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

PLATFORM_NOINLINE void RaiseInOutError(DWORD code)
{
    throw EInOutError(code, PLATFORM_CALLER_ADDRESS());
}

PLATFORM_NOINLINE void RaiseRegistryError(const char* format, const std::string& valueName)
{
    std::string message(format);
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, valueName.c_str());
    throw ERegistryException(std::move(message), PLATFORM_CALLER_ADDRESS());
}

PLATFORM_NOINLINE void RaiseFailure(const std::string& message)
{
    throw Exception(message, PLATFORM_CALLER_ADDRESS());
}

PLATFORM_NOINLINE void RaiseLastError(const char* call)
{
    const DWORD code = GetLastError();
    throw Exception(std::string(call) + ": error " + std::to_string(code), PLATFORM_CALLER_ADDRESS());
}

}  // namespace platform
