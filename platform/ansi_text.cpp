#include "platform/ansi_text.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

unsigned ThreadAnsiCodePage()
{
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
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) && i + 1 < text.size())
            ++i;
    }
    return lastStart == text.size() - 1 && text.back() == '\\';
}

std::string WithoutTrailingBackslash(std::string text)
{
    if (EndsWithBackslash(text)) text.pop_back();
    return text;
}

namespace {

std::wstring ToWide(const std::string& text, unsigned codePage)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string FromWide(const std::wstring& text, unsigned codePage)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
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
    return FromWide(ToWide(text, codePage), CP_UTF8);
}

}  // namespace platform
