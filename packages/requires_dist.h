// A requirement as PEP 508 writes it in a distribution's metadata
// ("Requires-Dist: requests[socks] >=2.31, <3 ; python_version < \"3.8\"").
#pragma once

#include "packages/package_set.h"

#include <optional>
#include <string>
#include <string_view>

struct Dependency {
    Requirement requirement;
    std::string written;  // the text up to its ";", without the blanks around it
    std::string marker;   // after the ";", without the blanks around it; "" when none
};

// The requirement in `text`: a project name, optionally extras ("[a, b]"),
// then version clauses, bare or in parentheses (the older "name (>=1.0)"),
// or "@" and an address (any version); then optionally ";" and a marker.
// nullopt when it is none of these.
std::optional<Dependency> ParseRequiresDist(std::string_view text);
