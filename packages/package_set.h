// The packages a run installs and then checks for.
#pragma once

#include "packages/version_clause.h"

#include <string>
#include <vector>

// One package that must be installed.
struct Requirement {
    std::string name;                    // as written
    std::vector<std::string> extras;     // as written, in order
    std::vector<VersionClause> clauses;  // in written order; empty: any version
};

// The packages the setup script installs, in its order: scrapy in any
// version and the three pinned ones.
std::vector<Requirement> DefaultPackageSet();
