#include "packages/version_clause.h"

#include "packages/ascii_text.h"
#include "packages/version.h"

#include <algorithm>

namespace {

// The first match wins, so an operator must stand before those that begin it: with "==" ahead of
// "===", "===1.0" would be read as "==" and the version "=1.0". The same holds for "<=" and "<".
constexpr const char* kOperators[] = {"===", "~=", "==", "!=", "<=", ">=", "<", ">"};

// Something must stand before the ".*"; the text ".*" alone is no wildcard.
bool IsWildcard(std::string_view version)
{
    return version.size() > 2 && version.substr(version.size() - 2) == ".*";
}

// A development release counts as well, even that of a post-release such as 1.0.post1.dev1.
bool IsPrerelease(const Version& v)
{
    return !v.pre.empty() || v.dev;
}

// Release numbers alone, as a wildcard may follow.
bool IsReleaseOnly(const Version& v)
{
    return v.pre.empty() && !v.post && !v.dev && v.local.empty();
}

// "==prefix.*": the release begins with the prefix's numbers. packaging
// compares the normal forms split at ".", missing numbers as zeros; with an
// epoch it cannot pad, and a pre-release glued to the last number of the
// release is no longer that number.
bool MatchesPrefix(const Version& v, const Version& prefix)
{
    if (!IsReleaseOnly(prefix) || prefix.epoch != v.epoch) return false;
    const size_t wanted = prefix.release.size();
    size_t length = v.release.size();
    if (v.epoch != "0") {
        while (length > 1 && v.release[length - 1] == "0") --length;
        if (length < wanted || (length == wanted && !v.pre.empty())) return false;
    }
    for (size_t i = 0; i < wanted; ++i)
        if ((i < length ? std::string_view(v.release[i]) : "0") != prefix.release[i]) return false;
    return true;
}

// The prefix of "~=V": V's epoch and release numbers without the last, as
// PEP 440 defines it, whatever the letters and separators V is written with.
Version CompatiblePrefix(const Version& spec)
{
    Version prefix;
    prefix.epoch = spec.epoch;
    prefix.release.assign(spec.release.begin(), spec.release.end() - 1);
    return prefix;
}

bool Meets(const std::optional<Version>& installed, std::string_view text, const VersionClause& clause)
{
    const std::string& op = clause.op;
    const std::string& written = clause.version;
    if (op == "===") return SameLettersAside(installed ? VersionText(*installed) : std::string(text), written);
    if (!installed) return false;
    const Version& v = *installed;
    const bool equality = op == "==" || op == "!=", negated = op[0] == '!';
    if (IsWildcard(written)) {
        const std::optional<Version> prefix = ParseVersion(std::string_view(written).substr(0, written.size() - 2));
        return equality && (prefix && MatchesPrefix(v, *prefix)) != negated;
    }
    const std::optional<Version> spec = ParseVersion(written);
    if (!spec) return false;
    if (equality)
        return (CompareVersions(v, *spec, spec->local.empty() ? VersionParts::Public : VersionParts::All) == 0) != negated;
    const int order = CompareVersions(v, *spec, VersionParts::Public);
    if (op == "~=") return order >= 0 && spec->release.size() > 1 && MatchesPrefix(v, CompatiblePrefix(*spec));
    if (op.size() == 2) return op[0] == '<' ? order <= 0 : order >= 0;
    // "<1.0" does not admit 1.0's pre-releases, nor ">1.0" its post-releases
    // and local versions, unless the clause names such a version itself.
    const int full = CompareVersions(v, *spec);
    const bool sameBase = CompareVersions(v, *spec, VersionParts::Base) == 0;
    if (op[0] == '<') return full < 0 && !(sameBase && IsPrerelease(v) && !IsPrerelease(*spec));
    return full > 0 && !(sameBase && ((v.post && !spec->post) || !v.local.empty()));
}

}  // namespace

std::optional<std::vector<VersionClause>> ParseVersionClauses(std::string_view text)
{
    std::vector<VersionClause> clauses;
    text = WithoutBlanks(text);
    // Only a text that is blank as a whole gives an empty list. Inside the loop a blank piece, as
    // between two commas, has no operator and is refused.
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
            // "~=" drops the last release number to get its prefix, so "~=1" would have none left
            // and is refused.
            if (!v || (wildcard && (!equality || !IsReleaseOnly(*v))) ||
                (!v->local.empty() && !equality) || (clause.op == "~=" && v->release.size() < 2))
                return std::nullopt;
        }
        clauses.push_back(std::move(clause));
        if (text.empty()) return clauses;
        // A blank also ends a version, so ">=1.0 <2" arrives here with "<2" left and is refused
        // for want of a comma.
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
