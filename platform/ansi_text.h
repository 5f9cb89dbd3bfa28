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

// `text` without its last character when that is a backslash (by the rule
// above); one only, however many there are. A drive's root ("D:\") keeps
// its backslash.
std::string WithoutTrailingBackslash(std::string text);

// ANSI (CP_ACP, as the "A" Windows calls use it) to UTF-16.
std::wstring AnsiToWide(const std::string& text);

// UTF-16 to ANSI (CP_ACP); characters the code page lacks become its
// default character.
std::string WideToAnsi(const std::wstring& text);

// Text in `codePage` (936 for the console lines) to UTF-8.
std::string ToUtf8(const std::string& text, unsigned codePage);

// True when the bytes are well-formed UTF-8: no stray or missing
// continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& bytes);

// Text in `codePage` (CP_UTF8 included) to UTF-16.
std::wstring CodePageToWide(const std::string& text, unsigned codePage);

// UTF-16 to UTF-8, every character kept.
std::string WideToUtf8(const std::wstring& text);

// UTF-16 to `codePage` (not UTF-8), with "?" for every character the code
// page lacks: never a look-alike in its place.
std::string WideToCodePage(const std::wstring& text, unsigned codePage);

}  // namespace platform
