/*
 * Normalizes and checks project names, with one set of separators behind both, so a character
 * accepted in a name is also one that CanonicalName can fold.
 */
#include "packages/package_name.h"

#include "packages/ascii_text.h"

namespace {

bool IsSeparator(char c)
{
    return c == '-' || c == '_' || c == '.';
}

bool IsLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool IsNameCharacter(char c)
{
    return IsLetterOrDigit(c) || IsSeparator(c);
}

std::string CanonicalName(std::string_view name)
{
    std::string canonical;
    canonical.reserve(name.size());
    bool afterSeparator = false;
    for (char c : name) {
        if (IsSeparator(c)) {
            // Only the first separator of a run is written: "Zope._Interface" becomes
            // "zope-interface". A run at either end also leaves a "-".
            if (!afterSeparator)
                canonical += '-';
            afterSeparator = true;
            continue;
        }
        afterSeparator = false;
        canonical += AsciiLower(c);
    }
    return canonical;
}

bool IsProjectName(std::string_view text)
{
    // The empty test comes first, since front() and back() need a character.
    if (text.empty() || !IsLetterOrDigit(text.front()) || !IsLetterOrDigit(text.back()))
        return false;
    for (char c : text) {
        if (!IsLetterOrDigit(c) && !IsSeparator(c))
            return false;
    }
    return true;
}
