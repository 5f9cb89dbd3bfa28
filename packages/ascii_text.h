// The ASCII rules that names, versions and metadata fields share: they are
// compared and trimmed byte by byte, whatever the code page.
#pragma once

#include <string_view>

inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A blank inside a line: a space or a tab.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// `text` without the blanks around it.
inline std::string_view WithoutBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}
