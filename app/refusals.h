// Refusing a value of the command line before the run starts: the line that
// says why, and the rule for a path that the batch file names in double
// quotes, which the package source and the network settings both apply.
#pragma once

#include <string>

// Why `absolute` cannot stand in double quotes in the batch file, in a few
// words (GBK); "" when it can: no character that cmd expands or cuts inside
// quotes, and a name that the batch file's code page carries.
std::string QuotedPathRefusal(const std::wstring& absolute);

// The line that refuses `value`, as the command line gave it, for `reason`:
// `what`, the value, the reason in brackets (GBK).
std::string RefusalLine(const char* what, const std::wstring& value, const std::string& reason);
