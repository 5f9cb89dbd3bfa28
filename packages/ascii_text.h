// The ASCII rules that names, versions and metadata fields share: they are
// compared and trimmed byte by byte, whatever the code page.
#pragma once

#include <string_view>

inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are the same text, ASCII letter case aside.
inline bool SameLettersAside(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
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
