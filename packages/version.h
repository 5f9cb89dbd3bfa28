// Versions as pip reads and compares them for "==".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A version in its normalised parts. Numbers are kept as decimal digits
// without leading zeros ("0" for zero), so that no length of number
// overflows and equal numbers are equal strings.
struct Version {
    std::string epoch = "0";
    std::vector<std::string> release;  // at least one number
    std::string pre;                   // "a", "b" or "rc" and its number ("rc1"); "" for none
    std::optional<std::string> post;   // the post-release number
    std::optional<std::string> dev;    // the development-release number
    std::string local;                 // lower case, segments joined by "."; "" for none
};

// The parts of `text` read as a version: the normalised form and the
// spellings that normalise to it (a leading "v", "alpha", "beta", "c",
// "pre", "preview", "rev", "r", "-N" for a post-release, separators "-",
// "_" or "." or none between the parts, a missing number counting as 0,
// letter case aside, blanks around it); empty when it is no such version.
std::optional<Version> ParseVersion(std::string_view text);

// True when the installed version `installed` satisfies "==`wanted`":
// release numbers compared as numbers, missing trailing ones counting as 0;
// the installed version's local label ignored unless `wanted` has one; a
// `wanted` that ends in ".*" matches every version whose release begins
// with its numbers. False when either does not parse.
bool VersionMatches(std::string_view installed, std::string_view wanted);
