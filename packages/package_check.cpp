#include "packages/package_check.h"

#include "packages/package_name.h"
#include "packages/version_clause.h"

#include <utility>

std::vector<PackageVerdict> CheckPackages(const std::vector<Requirement>& requirements,
                                          const std::vector<Distribution>& installed)
{
    std::vector<PackageVerdict> verdicts;
    for (const Requirement& requirement : requirements) {
        PackageVerdict verdict;
        verdict.requirement = requirement;
        const std::string project = CanonicalName(requirement.name);
        // A project has one entry, two after an interrupted upgrade: each
        // is put in its place as it is found.
        for (const Distribution& distribution : installed) {
            if (CanonicalName(distribution.name) != project) continue;
            verdict.found.push_back(distribution);
            for (size_t i = verdict.found.size() - 1; i > 0 && verdict.found[i].version < verdict.found[i - 1].version; --i)
                std::swap(verdict.found[i], verdict.found[i - 1]);
        }
        if (verdict.found.size() > 1)
            verdict.state = PackageState::InstalledTwice;
        else if (verdict.found.size() == 1)
            verdict.state = MeetsClauses(verdict.found[0].version, requirement.clauses)
                                ? PackageState::Installed
                                : PackageState::WrongVersion;
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

std::string PackageLine(const PackageVerdict& verdict)
{
    // In the order of PackageState.
    static const char* const kLabels[] = {u8"已安装: ", u8"未安装: ", u8"版本不符: ", u8"重复安装: "};
    std::string line = kLabels[static_cast<int>(verdict.state)];
    if (verdict.state == PackageState::Missing) return line += verdict.requirement.name;
    line += verdict.found.front().name;
    for (size_t i = 0; i < verdict.found.size(); ++i) (line += i ? ", " : " ") += verdict.found[i].version;
    // A lone pin shows its version alone, as the line always has.
    const std::vector<VersionClause>& clauses = verdict.requirement.clauses;
    if (verdict.state == PackageState::WrongVersion)
        ((line += u8"（要求 ") += clauses.size() == 1 && clauses[0].op == "==" ? clauses[0].version : ClausesText(clauses)) +=
            u8"）";
    return line;
}

bool AllInstalled(const std::vector<PackageVerdict>& verdicts)
{
    for (const PackageVerdict& verdict : verdicts)
        if (verdict.state != PackageState::Installed) return false;
    return true;
}
