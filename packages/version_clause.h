// Version clauses of PEP 440 ("==1.0", ">=2.31", "~=3.8", "!=1.*",
// "===x") and whether an installed version meets them, as pip judges an
// installed version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VersionClause {
    std::string op;       // "==" "!=" "<=" ">=" "<" ">" "~=" "==="
    std::string version;  // as written, without the blanks around it; may end in ".*"
};

// The clauses of a specifier list ("==1.0", ">= 2.31, < 3"), blanks allowed
// around operators and commas; none for an empty or blank text; nullopt
// when malformed. As pip refuses them: a wildcard only after release
// numbers and only with == and !=, a local label only with == and !=, ~=
// with at least two release numbers, === with any text but blanks and ",".
std::optional<std::vector<VersionClause>> ParseVersionClauses(std::string_view text);

// True when `installed` meets every clause, as packaging's
// SpecifierSet(...).contains(installed, prereleases=True) judges it. A
// version that PEP 440 cannot read meets only === clauses of its own text;
// an empty list is met by any version.
bool MeetsClauses(std::string_view installed, const std::vector<VersionClause>& clauses);

// The clauses as a line shows them: each without blanks, joined by ",".
std::string ClausesText(const std::vector<VersionClause>& clauses);
