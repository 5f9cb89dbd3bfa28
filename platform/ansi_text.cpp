/*
 * Converts byte strings between Windows code pages, UTF-8 and UTF-16, and answers a few questions
 * about their characters. The conversions share ToWide and FromWide, with UTF-16 as the form in
 * the middle. The backslash functions instead walk the bytes under the code page of the calling
 * thread's locale, which need not be the CP_ACP that AnsiToWide and WideToAnsi use. IsUtf8 decodes
 * by hand and calls nothing in Windows.
 */
#include "platform/ansi_text.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

unsigned ThreadAnsiCodePage()
{
    // The locale reports its code page as decimal text. A locale without an ANSI code page reports
    // 0, and the system's code page is used in that case, as when the call fails.
    char digits[8] = {};
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, digits, sizeof digits) == 0)
        return GetACP();
    const unsigned codePage = static_cast<unsigned>(std::strtoul(digits, nullptr, 10));
    return codePage != 0 ? codePage : GetACP();
}

bool EndsWithBackslash(const std::string& text)
{
    if (text.empty()) return false;
    const unsigned codePage = ThreadAnsiCodePage();
    // Walk from the start: only there is it known where characters begin.
    size_t lastStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        lastStart = i;
        // Skips the second byte of a double-byte character. Under code page 936 the bytes 81 5C
        // are one character: `lastStart` stays 0, so the 5C is not taken for a backslash. A lead
        // byte at the very end counts as a character of its own.
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) && i + 1 < text.size())
            ++i;
    }
    return lastStart == text.size() - 1 && text.back() == '\\';
}

std::string WithoutTrailingBackslash(std::string text)
{
    // "D:" alone names the current directory on drive D, not its root.
    const bool driveRoot = text.size() == 3 && text[1] == ':';
    if (EndsWithBackslash(text) && !driveRoot) text.pop_back();
    return text;
}

namespace {

std::wstring ToWide(const std::string& text, unsigned codePage)
{
    // The Windows call treats a size of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills the buffer. As the size is passed explicitly,
    // no terminating null is counted or written.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

// `flags` and `missing` (the character for what the code page lacks) as
// WideCharToMultiByte takes them; both must be 0 and null for UTF-8.
std::string FromWide(const std::wstring& text, unsigned codePage, DWORD flags = 0, const char* missing = nullptr)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, missing, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), size, bytes.data(), length, missing, nullptr);
    return bytes;
}

}  // namespace

std::wstring AnsiToWide(const std::string& text)
{
    return ToWide(text, CP_ACP);
}

std::string WideToAnsi(const std::wstring& text)
{
    return FromWide(text, CP_ACP);
}

std::string ToUtf8(const std::string& text, unsigned codePage)
{
    // Windows converts only to or from UTF-16, hence the two steps.
    return FromWide(ToWide(text, codePage), CP_UTF8);
}

bool IsUtf8(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned long code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;  // a continuation byte, C0/C1 (always overlong) or F5..FF
        }
        // Checked before the continuation bytes are read, so that a character cut off at the end
        // is refused and not read past.
        if (bytes.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs this many bytes; a lower one is an overlong form. E0 80 80
        // decodes to 0 and fails against 0x800, ED A0 80 gives the surrogate D800, and F4 90 80 80
        // gives 0x110000, past the last code point.
        const unsigned long smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::wstring CodePageToWide(const std::string& text, unsigned codePage)
{
    return ToWide(text, codePage);
}

std::string WideToUtf8(const std::wstring& text)
{
    return FromWide(text, CP_UTF8);
}

std::string WideToCodePage(const std::wstring& text, unsigned codePage)
{
    return FromWide(text, codePage, WC_NO_BEST_FIT_CHARS, "?");
}

}  // namespace platform
