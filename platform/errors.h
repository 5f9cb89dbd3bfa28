// Failure classes. Every failure carries its message text and the address
// at which it was raised, which the report of an uncaught failure names.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    Exception(std::string message, const void* raisedAt = nullptr);

    const std::string& Message() const noexcept { return message_; }
    const void* RaisedAt() const noexcept { return raisedAt_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    const void* raisedAt_;
};

// File and console input and output; the code is the Windows error code of
// the failed call, or 104/105 for a standard handle unusable for reading or
// writing.
class EInOutError : public Exception {
public:
    EInOutError(DWORD code, const void* raisedAt = nullptr);

    DWORD ErrorCode() const noexcept { return code_; }
    const char* ClassName() const noexcept override { return "EInOutError"; }

private:
    DWORD code_;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ERegistryException"; }
};

// Standard handle that cannot be used for reading (104) or writing (105).
constexpr DWORD kInputNotOpen = 104;
constexpr DWORD kOutputNotOpen = 105;

// The message text of an I/O failure code ("File not found", "I/O error 87").
std::string InOutErrorMessage(DWORD code);

// The raise helpers record their caller's address as the place of the
// failure, so they must never be inlined into it.
[[noreturn]] void RaiseInOutError(DWORD code);

// Raises ERegistryException with `format` ("... '%s'") filled with `valueName`.
[[noreturn]] void RaiseRegistryError(const char* format, const std::string& valueName);

[[noreturn]] void RaiseFailure(const std::string& message);

// Raises Exception "<call>: error <code>" for a Windows call that failed
// outside file and registry work, with GetLastError's code.
[[noreturn]] void RaiseLastError(const char* call);

}  // namespace platform
