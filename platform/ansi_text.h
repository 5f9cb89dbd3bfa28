// Byte strings in the ANSI code page, and the few character-level tests the
// program makes on them.
#pragma once

#include <string>

namespace platform {

// The ANSI code page of the calling thread's locale (936 on a Chinese system).
unsigned ThreadAnsiCodePage();

// True when the last character, not merely the last byte, is a backslash:
// under a double-byte code page 0x5C can be the second byte of a character.
bool EndsWithBackslash(const std::string& text);

// ANSI (CP_ACP, as the "A" Windows calls use it) to UTF-16.
std::wstring AnsiToWide(const std::string& text);

}  // namespace platform
