#include "app/refusals.h"

#include "platform/ansi_text.h"

#include <windows.h>

#include <algorithm>

std::string RefusalLine(const char* what, const std::wstring& value, const std::string& reason)
{
    return what + platform::WideToAnsi(value) + "（" + reason + "）";
}

std::string QuotedPathRefusal(const std::wstring& absolute)
{
    // cmd expands % (and ! with delayed expansion) even inside quotes, and a
    // quote or a control character would end the argument or the line.
    for (const wchar_t c : absolute)
        if (c == L'"' || c == L'%' || c == L'!' || c < L' ' || c == 0x7F) return "含有引号、%、! 或控制字符";
    // The batch file is written in the ANSI code page; cmd reads it in the
    // code page of the console it runs in, which for a console of its own
    // starts as the OEM code page.
    const unsigned ansiCodePage = GetACP();
    const unsigned batchCodePage = GetOEMCP();
    if (platform::AnsiToWide(platform::WideToAnsi(absolute)) != absolute)
        return "含有 ANSI 代码页 " + std::to_string(ansiCodePage) + " 中没有的字符";
    const bool ascii = std::all_of(absolute.begin(), absolute.end(), [](wchar_t c) { return c < 0x80; });
    if (!ascii && batchCodePage != ansiCodePage)
        return "含有非 ASCII 字符，而 cmd 读批处理的代码页 " + std::to_string(batchCodePage) + " 与 ANSI 代码页 " +
               std::to_string(ansiCodePage) + " 不同";
    return {};
}
