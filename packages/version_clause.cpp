#include "packages/version_clause.h"

#include "packages/ascii_text.h"
#include "packages/version.h"

#include <algorithm>

namespace {

constexpr const char* kOperators[] = {"===", "~=", "==", "!=", "<=", ">=", "<", ">"};

bool IsWildcard(std::string_view version)
{
    return version.size() > 2 && version.substr(version.size() - 2) == ".*";
}

bool IsPrerelease(const Version& v)
{
    return !v.pre.empty() || v.dev;
}

// The version without its local label.
Version Public(Version v)
{
    v.local.clear();
    return v;
}

bool SameRelease(const Version& a, const Version& b)
{
    Version x = Public(a), y = Public(b);
    x.pre.clear(), y.pre.clear();
    x.post = y.post = x.dev = y.dev = std::nullopt;
    return CompareVersions(x, y) == 0;
}

bool EqualLettersAside(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// "==prefix.*": the release begins with the prefix's numbers. packaging
// compares the normal forms split at ".", missing numbers as zeros; with an
// epoch it cannot pad, and a pre-release glued to the last number of the
// release is no longer that number.
bool MatchesPrefix(const Version& v, std::string_view prefixText)
{
    const std::optional<Version> prefix = ParseVersion(prefixText);
    if (!prefix || !prefix->pre.empty() || prefix->post || prefix->dev || !prefix->local.empty() || prefix->epoch != v.epoch)
        return false;
    std::vector<std::string> release = v.release;
    if (v.epoch != "0") {
        while (release.size() > 1 && release.back() == "0") release.pop_back();
        if (release.size() < prefix->release.size() || (release.size() == prefix->release.size() && !v.pre.empty()))
            return false;
    }
    release.resize(std::max(release.size(), prefix->release.size()), "0");
    return std::equal(prefix->release.begin(), prefix->release.end(), release.begin());
}

// The prefix of "~=": packaging splits the version as written at "." (and
// a number from an "a", "b", "c" or "rc" label glued to it), keeps the
// segments before the first that begins "dev", "a", "b", "rc" or "post",
// and drops the last of them.
std::string CompatiblePrefix(std::string_view written)
{
    std::vector<std::string_view> segments;
    for (size_t start = 0; start <= written.size();) {
        size_t end = written.find('.', start);
        if (end == std::string_view::npos) end = written.size();
        const std::string_view item = written.substr(start, end - start);
        start = end + 1;
        size_t digits = 0;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') ++digits;
        const std::string_view rest = item.substr(digits);
        const size_t label = rest.substr(0, 2) == "rc" ? 2 : !rest.empty() && rest[0] >= 'a' && rest[0] <= 'c' ? 1 : 0;
        size_t number = label;
        while (number < rest.size() && rest[number] >= '0' && rest[number] <= '9') ++number;
        if (digits && label && number > label && number == rest.size()) {
            segments.push_back(item.substr(0, digits));
            segments.push_back(rest);
        } else {
            segments.push_back(item);
        }
    }
    std::vector<std::string_view> kept;
    for (const std::string_view s : segments) {
        if (s.substr(0, 3) == "dev" || s.substr(0, 1) == "a" || s.substr(0, 1) == "b" || s.substr(0, 2) == "rc" ||
            s.substr(0, 4) == "post")
            break;
        kept.push_back(s);
    }
    std::string prefix;
    for (size_t i = 0; i + 1 < kept.size(); ++i) (prefix += i ? "." : "") += kept[i];
    return prefix;
}

bool Meets(const std::optional<Version>& installed, std::string_view text, const VersionClause& clause)
{
    const std::string& op = clause.op;
    if (op == "===") return EqualLettersAside(installed ? VersionText(*installed) : std::string(text), clause.version);
    if (!installed) return false;
    const Version& v = *installed;
    if ((op == "==" || op == "!=") && IsWildcard(clause.version))
        return MatchesPrefix(v, std::string_view(clause.version).substr(0, clause.version.size() - 2)) == (op == "==");
    const std::optional<Version> spec = ParseVersion(clause.version);
    if (!spec) return false;
    if (op == "==" || op == "!=")
        return (CompareVersions(spec->local.empty() ? Public(v) : v, *spec) == 0) == (op == "==");
    const int order = CompareVersions(Public(v), *spec);
    if (op == "<=") return order <= 0;
    if (op == ">=") return order >= 0;
    // "<1.0" does not admit 1.0's pre-releases, nor ">1.0" its post-releases
    // and local versions, unless the clause names such a version itself.
    if (op == "<") return CompareVersions(v, *spec) < 0 && !(!IsPrerelease(*spec) && IsPrerelease(v) && SameRelease(v, *spec));
    if (op == ">")
        return CompareVersions(v, *spec) > 0 && !(!spec->post && v.post && SameRelease(v, *spec)) &&
               !(!v.local.empty() && SameRelease(v, *spec));
    if (op == "~=") return order >= 0 && MatchesPrefix(v, CompatiblePrefix(clause.version));
    return false;
}

}  // namespace

std::optional<std::vector<VersionClause>> ParseVersionClauses(std::string_view text)
{
    std::vector<VersionClause> clauses;
    text = WithoutBlanks(text);
    if (text.empty()) return clauses;
    for (;;) {
        text = WithoutBlanks(text);
        VersionClause clause;
        for (const char* op : kOperators)
            if (text.substr(0, std::char_traits<char>::length(op)) == op) {
                clause.op = op;
                break;
            }
        if (clause.op.empty()) return std::nullopt;
        text = WithoutBlanks(text.substr(clause.op.size()));
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]) && text[end] != ',') ++end;
        clause.version = std::string(text.substr(0, end));
        text = WithoutBlanks(text.substr(end));
        const bool equality = clause.op == "==" || clause.op == "!=";
        if (clause.version.empty()) return std::nullopt;
        if (clause.op != "===") {
            const bool wildcard = IsWildcard(clause.version);
            const std::optional<Version> v =
                ParseVersion(std::string_view(clause.version).substr(0, clause.version.size() - (wildcard ? 2 : 0)));
            if (!v || (wildcard && (!equality || !v->pre.empty() || v->post || v->dev || !v->local.empty())) ||
                (!v->local.empty() && !equality) || (clause.op == "~=" && v->release.size() < 2))
                return std::nullopt;
        }
        clauses.push_back(std::move(clause));
        if (text.empty()) return clauses;
        if (text[0] != ',') return std::nullopt;
        text.remove_prefix(1);
    }
}

bool MeetsClauses(std::string_view installed, const std::vector<VersionClause>& clauses)
{
    const std::optional<Version> version = ParseVersion(installed);
    for (const VersionClause& clause : clauses)
        if (!Meets(version, installed, clause)) return false;
    return true;
}

std::string ClausesText(const std::vector<VersionClause>& clauses)
{
    std::string text;
    for (const VersionClause& clause : clauses) ((text += text.empty() ? "" : ",") += clause.op) += clause.version;
    return text;
}
