/*
 * Judges the distributions found in an installation against a list of requirements, then follows
 * the dependencies of those that were found. FindRequired gathers the entries and CheckPackages
 * turns them into one verdict per requirement; DependencyFaults starts from these verdicts and
 * asks the same source for whatever the metadata names further. Project names are canonicalised on
 * both sides before they are compared or looked up. The remaining functions turn verdicts, faults
 * and requirements into text, or reduce the verdicts to one yes or no.
 */
#include "packages/package_check.h"

#include "packages/package_name.h"
#include "packages/requires_dist.h"
#include "packages/version_clause.h"

#include <algorithm>
#include <utility>

// Expects each project once in `requirements`: a repeated one would have its entries copied again,
// and CheckPackages would count them as InstalledTwice.
std::vector<Distribution> FindRequired(const std::vector<Requirement>& requirements, DistributionSource& source)
{
    std::vector<Distribution> found;
    for (const Requirement& requirement : requirements)
        for (const Distribution& each : source.Find(CanonicalName(requirement.name))) found.push_back(each);
    return found;
}

std::vector<PackageVerdict> CheckPackages(const std::vector<Requirement>& requirements,
                                          const std::vector<Distribution>& installed)
{
    std::vector<PackageVerdict> verdicts;
    for (const Requirement& requirement : requirements) {
        // Starts as Missing, so the case of no entry needs no branch below.
        PackageVerdict verdict;
        verdict.requirement = requirement;
        const std::string project = CanonicalName(requirement.name);
        // A project has one entry, two after an interrupted upgrade: each
        // is put in its place as it is found.
        for (const Distribution& distribution : installed) {
            if (CanonicalName(distribution.name) != project) continue;
            verdict.found.push_back(distribution);
            // One step of an insertion sort, comparing versions as plain text: "10.0" found after
            // "9.0" moves in front of it.
            for (size_t i = verdict.found.size() - 1; i > 0 && verdict.found[i].version < verdict.found[i - 1].version; --i)
                std::swap(verdict.found[i], verdict.found[i - 1]);
        }
        // More than one entry is InstalledTwice whatever the versions are; clauses are weighed
        // only for a single entry.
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
    // Must return before front() below, since a Missing verdict has nothing in `found`.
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

namespace {

// Both references are kept for the whole walk, so the source and the environment must outlive it.
class DependencyWalk {
public:
    DependencyWalk(DistributionSource& source, const MarkerEnvironment& environment)
        : source_(source), environment_(environment)
    {
    }

    // Reads `distribution` with its requirements and the distributions they
    // name, for each of `extras` and for none, in the order it writes them;
    // for what was read before, not again.
    void Visit(const Distribution& distribution, const std::vector<std::string>& extras)
    {
        // The extras not read yet, "" standing for none.
        std::vector<std::string> added;
        for (size_t i = 0; i <= extras.size(); ++i) {
            const std::string extra = i ? CanonicalName(extras[i - 1]) : "";
            const std::string key = CanonicalName(distribution.name) + "[" + extra;
            // The key is recorded before any requirement is followed, so a cycle (a needs b, b
            // needs a) ends when a comes round again with nothing added.
            if (!Insert(visited_, key)) continue;
            added.push_back(extra);
        }
        if (added.empty()) return;
        for (const std::string& text : distribution.requires) {
            const std::optional<Dependency> dependency = ParseRequiresDist(text);
            // "" is added only on the first visit and then stands first, so a requirement without
            // a marker is handled once; a later visit that brings a new extra weighs only markers,
            // against that extra alone. Text that does not parse and markers that stay Undecided
            // are passed over without a fault.
            if (!dependency || (dependency->marker.empty()
                                    ? !added[0].empty()
                                    : EvaluateMarker(dependency->marker, environment_, added) != MarkerValue::True))
                continue;
            // The reference stays in use while the Visit below calls Find again, which relies on
            // the source keeping its results in place.
            const std::vector<Distribution>& found = source_.Find(CanonicalName(dependency->requirement.name));
            DependencyFault fault{distribution.name + ' ' + distribution.version, dependency->written, {}};
            // No entry at all is unmet, and with several entries each one must meet the clauses.
            bool met = !found.empty();
            for (const Distribution& each : found) {
                met = met && MeetsClauses(each.version, dependency->requirement.clauses);
                fault.installed.push_back(each.version);
            }
            // Two faults count as the same when their report lines are equal; the line is built
            // before the fault is moved from.
            if (!met && Insert(written_, DependencyLine(fault))) faults.push_back(std::move(fault));
            if (found.size() == 1) Visit(found[0], dependency->requirement.extras);
        }
    }

    std::vector<DependencyFault> faults;

private:
    DistributionSource& source_;
    const MarkerEnvironment& environment_;
    // Puts `text` in its place in the sorted `texts`; false when it is there.
    static bool Insert(std::vector<std::string>& texts, const std::string& text)
    {
        // The binary search needs `texts` sorted, which inserting at the position found preserves.
        const auto at = std::lower_bound(texts.begin(), texts.end(), text);
        if (at != texts.end() && *at == text) return false;
        texts.insert(at, text);
        return true;
    }

    std::vector<std::string> visited_;  // "<project>[<extra>" for each reading made, sorted
    std::vector<std::string> written_;  // the lines, sorted, for each once
};

}  // namespace

std::vector<DependencyFault> DependencyFaults(const std::vector<PackageVerdict>& verdicts, DistributionSource& source,
                                              const MarkerEnvironment& environment)
{
    // One walk serves all verdicts, so a distribution reached from two of them is not read again
    // for the same extra.
    DependencyWalk walk(source, environment);
    for (const PackageVerdict& verdict : verdicts)
        if (verdict.found.size() == 1) walk.Visit(verdict.found[0], verdict.requirement.extras);
    // The move is needed because a member of a local object would otherwise be copied on return.
    return std::move(walk.faults);
}

std::string DependencyLine(const DependencyFault& fault)
{
    std::string line = fault.installed.empty() ? u8"依赖缺失: " : u8"依赖版本不符: ";
    ((line += fault.dependent) += u8" 需要 ") += fault.requirement;
    // The first version opens the bracket and later ones follow a comma, so the closing bracket is
    // added only when there was a version.
    for (size_t i = 0; i < fault.installed.size(); ++i) (line += i ? ", " : u8"（已安装 ") += fault.installed[i];
    if (!fault.installed.empty()) line += u8"）";
    return line;
}

std::vector<std::string> DependencyLines(const std::vector<PackageVerdict>& verdicts, DistributionSource& source,
                                         const MarkerEnvironment& environment)
{
    std::vector<std::string> lines;
    for (const DependencyFault& fault : DependencyFaults(verdicts, source, environment))
        lines.push_back(DependencyLine(fault));
    return lines;
}

std::string RequestedText(const Requirement& requirement)
{
    std::string text = requirement.name;
    // The first extra opens the bracket: extras "tls" and "http2" of "twisted" give
    // "twisted[tls,http2]", and none leaves the bare name.
    for (size_t i = 0; i < requirement.extras.size(); ++i) (text += i ? "," : "[") += requirement.extras[i];
    if (!requirement.extras.empty()) text += ']';
    return text += ClausesText(requirement.clauses);
}

bool AllInstalled(const std::vector<PackageVerdict>& verdicts)
{
    // An empty list counts as all installed.
    for (const PackageVerdict& verdict : verdicts)
        if (verdict.state != PackageState::Installed) return false;
    return true;
}
