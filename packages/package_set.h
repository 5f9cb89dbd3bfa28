// The packages a run installs and then checks for.
#pragma once

#include <string>
#include <vector>

// One package that must be installed.
struct Requirement {
    std::string name;   // as the set writes it
    std::string exact;  // the version "==" asks for, may end in ".*"; "" when any version will do
};

// The packages the setup script installs, in its order: scrapy in any
// version and the three pinned ones.
std::vector<Requirement> DefaultPackageSet();
