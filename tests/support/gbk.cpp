/*
 * Converts the tests' text between UTF-8, UTF-16 and code page 936. UTF-16 is the middle step, so
 * a byte-to-byte conversion is ToWide followed by FromWide. Both helpers ask Windows for the
 * length first, then fill a string of that size.
 */
#include "support/gbk.h"

#include <windows.h>

namespace test_support {
namespace {

std::string FromWide(UINT codePage, const std::wstring& wide)
{
    // Windows treats a source length of 0 as an error, so empty text returns before the calls.
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring ToWide(UINT codePage, const std::string& bytes)
{
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

std::wstring Wide(const std::string& utf8)
{
    return ToWide(CP_UTF8, utf8);
}

std::string Gbk(const std::string& utf8)
{
    return FromWide(936, Wide(utf8));
}

std::string Utf8FromGbk(const std::string& gbk)
{
    return FromWide(CP_UTF8, ToWide(936, gbk));
}

}  // namespace test_support
