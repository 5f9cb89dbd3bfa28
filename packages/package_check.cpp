#include "packages/package_check.h"

#include "packages/package_name.h"
#include "packages/version.h"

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
            auto place = verdict.found.begin();
            while (place != verdict.found.end() && place->version <= distribution.version) ++place;
            verdict.found.insert(place, distribution);
        }
        if (verdict.found.size() > 1)
            verdict.state = PackageState::InstalledTwice;
        else if (verdict.found.size() == 1)
            verdict.state = requirement.exact.empty() || VersionMatches(verdict.found[0].version, requirement.exact)
                                ? PackageState::Installed
                                : PackageState::WrongVersion;
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

std::string PackageLine(const PackageVerdict& verdict)
{
    if (verdict.state == PackageState::Missing) return u8"未安装: " + verdict.requirement.name;
    const Distribution& first = verdict.found.front();
    switch (verdict.state) {
    case PackageState::Installed: return u8"已安装: " + first.name + " " + first.version;
    case PackageState::WrongVersion:
        return u8"版本不符: " + first.name + " " + first.version + u8"（要求 " + verdict.requirement.exact + u8"）";
    default: {
        std::string line = u8"重复安装: " + first.name + " ";
        for (size_t i = 0; i < verdict.found.size(); ++i) line += (i ? ", " : "") + verdict.found[i].version;
        return line;
    }
    }
}

bool AllInstalled(const std::vector<PackageVerdict>& verdicts)
{
    for (const PackageVerdict& verdict : verdicts)
        if (verdict.state != PackageState::Installed) return false;
    return true;
}
