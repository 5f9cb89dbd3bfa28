// Whether an installation holds the packages it must hold.
#pragma once

#include "packages/installed_packages.h"
#include "packages/marker.h"
#include "packages/package_set.h"

#include <string>
#include <vector>

enum class PackageState {
    Installed,       // one entry, in the version asked for
    Missing,         // no entry
    WrongVersion,    // one entry, in a version that does not meet every clause
    InstalledTwice,  // more than one entry of the project
};

struct PackageVerdict {
    Requirement requirement;
    PackageState state = PackageState::Missing;
    std::vector<Distribution> found;  // the project's entries, versions sorted as text
};

// The entries that `source` has of each requirement's project, in the
// requirements' order: what CheckPackages judges.
std::vector<Distribution> FindRequired(const std::vector<Requirement>& requirements, DistributionSource& source);

// One verdict for each requirement, in their order. Names are compared as
// pip compares them (CanonicalName), versions by MeetsClauses.
std::vector<PackageVerdict> CheckPackages(const std::vector<Requirement>& requirements,
                                          const std::vector<Distribution>& installed);

// The line that reports a verdict (UTF-8): "已安装: <Name> <Version>",
// "未安装: <name>", "版本不符: <Name> <Version>（要求 <version>）" or
// "重复安装: <Name> <V1>, <V2>", names and versions as found, or as the
// requirement writes them when nothing is.
std::string PackageLine(const PackageVerdict& verdict);

// A requirement of an installed distribution that is not met.
struct DependencyFault {
    std::string dependent;               // "<Name> <Version>" of the one that requires it, as found
    std::string requirement;             // as its metadata writes it
    std::vector<std::string> installed;  // the versions found of that project; empty: none
};

// The requirements of what the verdicts found that are not met, as pip
// check judges them. Each distribution found is read once for each of its
// extras, depth first in the verdicts' order and each one's order of
// requirements; a requirement applies when its marker is true for the
// extras it was asked with (those a verdict's requirement names, or a
// requirement of its dependent), none for a dependency pulled in without
// one. A project with two entries is read no further; one in a version that
// does not meet the clauses still is. Each fault once, in the order found.
std::vector<DependencyFault> DependencyFaults(const std::vector<PackageVerdict>& verdicts, DistributionSource& source,
                                              const MarkerEnvironment& environment);

// The line that reports a fault (UTF-8): "依赖缺失: <Name> <Version> 需要
// <requirement>" when nothing of that project is installed, "依赖版本不符:
// <Name> <Version> 需要 <requirement>（已安装 <Version>[, <Version>...]）"
// when what is does not meet the clauses.
std::string DependencyLine(const DependencyFault& fault);

// The lines of DependencyFaults, in its order.
std::vector<std::string> DependencyLines(const std::vector<PackageVerdict>& verdicts, DistributionSource& source,
                                         const MarkerEnvironment& environment);

// The requirement as a line shows what was asked: its name as written, its
// extras in brackets and its clauses by ClausesText ("twisted[tls]>=21.2").
std::string RequestedText(const Requirement& requirement);

// True when every verdict is Installed.
bool AllInstalled(const std::vector<PackageVerdict>& verdicts);
