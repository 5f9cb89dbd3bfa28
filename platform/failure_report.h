// The report of a failure that nobody caught.
#pragma once

#include <string>

namespace platform {

class Exception;

// "Exception <class> in module <file> at <8 hex digits>.\r\n<message>[.]\r\n"
// and one more CR LF, as ANSI text. The address is where the failure was
// raised, relative to the start of the module that holds it.
std::string FormatFailureReport(const char* className, const std::string& message,
                                const void* raisedAt);

// Writes out pending standard output, then the report of `failure`,
// converted to the OEM code page, to standard error.
void ReportUncaughtFailure(const Exception& failure) noexcept;

// The same for a failure from outside our classes (the C++ library's own).
void ReportUncaughtFailure(const char* className, const std::string& message) noexcept;

}  // namespace platform
