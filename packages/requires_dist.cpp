/*
 * Takes one dependency line apart from left to right on a view that shrinks as each piece is read,
 * so every step starts at the first character still unread. The marker is split off first, then
 * come the name, the extras, and either an address or version clauses, which ParseVersionClauses
 * reads. A piece that does not fit ends the parse with nullopt, so a caller gets a whole
 * dependency or none.
 */
#include "packages/requires_dist.h"

#include "packages/ascii_text.h"
#include "packages/package_name.h"

namespace {

// The name at the start of `text`, taken off it with the blanks after it.
std::string_view TakeName(std::string_view& text)
{
    size_t end = 0;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    const std::string_view name = text.substr(0, end);
    text = WithoutBlanks(text.substr(end));
    return name;
}

}  // namespace

std::optional<Dependency> ParseRequiresDist(std::string_view text)
{
    Dependency dependency;
    text = WithoutBlanks(text);
    // The first ";" divides the text. Without one, find gives npos and substr(0, npos) keeps all
    // of it.
    const size_t semicolon = text.find(';');
    std::string_view rest = text.substr(0, semicolon);
    dependency.written = std::string(WithoutBlanks(rest));
    if (semicolon != std::string_view::npos) {
        dependency.marker = std::string(WithoutBlanks(text.substr(semicolon + 1)));
        if (dependency.marker.empty()) return std::nullopt;
    }
    Requirement& requirement = dependency.requirement;
    requirement.name = std::string(TakeName(rest));
    if (!IsProjectName(requirement.name)) return std::nullopt;
    if (!rest.empty() && rest[0] == '[') {
        rest = WithoutBlanks(rest.substr(1));
        while (!rest.empty() && rest[0] != ']') {
            const std::string_view extra = TakeName(rest);
            if (!IsProjectName(extra)) return std::nullopt;
            requirement.extras.emplace_back(extra);
            if (!rest.empty() && rest[0] == ',') rest = WithoutBlanks(rest.substr(1));
            else if (rest.empty() || rest[0] != ']') return std::nullopt;
        }
        if (rest.empty()) return std::nullopt;
        rest = WithoutBlanks(rest.substr(1));
    }
    // A direct reference: an address, whatever version it holds.
    if (!rest.empty() && rest[0] == '@') {
        rest = WithoutBlanks(rest.substr(1));
        // The clauses stay empty here, and MeetsClauses takes an empty list as met by whatever
        // version is installed.
        return !rest.empty() && rest.find_first_of(" \t") == std::string_view::npos ? std::optional(dependency)
                                                                                   : std::nullopt;
    }
    if (!rest.empty() && rest[0] == '(') {
        // A lone "(" is refused here, as its last character is not ")"; the size is therefore at
        // least 2 when 2 is subtracted below.
        if (rest.back() != ')') return std::nullopt;
        rest = rest.substr(1, rest.size() - 2);
    }
    std::optional<std::vector<VersionClause>> clauses = ParseVersionClauses(rest);
    if (!clauses) return std::nullopt;
    requirement.clauses = std::move(*clauses);
    return dependency;
}
