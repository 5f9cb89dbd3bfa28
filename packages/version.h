// Versions as PEP 440 reads and orders them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A version in its normalised parts. Numbers are kept as decimal digits
// without leading zeros ("0" for zero), so that no length of number
// overflows and equal numbers are equal strings.
struct Version {
    // Made once in version.cpp, not inline wherever a version goes.
    Version() = default;
    Version(const Version&) = default;
    Version(Version&&) = default;
    Version& operator=(const Version&) = default;
    Version& operator=(Version&&) = default;
    ~Version();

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
// "_" or "." or none between the parts, a missing number counting as 0
// also after a separator ("0.0.5-beta-" is 0.0.5b0),
// letter case aside, blanks around it); empty when it is no such version.
std::optional<Version> ParseVersion(std::string_view text);

// What of two versions is compared: the epoch and release alone (the
// "base version"), all but the local label (the "public version"), or all.
enum class VersionParts { Base, Public, All };

// The order of PEP 440: negative when `a` comes before `b`, 0 when they
// are equal, positive after (1.0.dev0 < 1.0a1 < 1.0 < 1.0+local < 1.0.post1).
int CompareVersions(const Version& a, const Version& b, VersionParts parts = VersionParts::All);

// The normal form of a version, as packaging's str(Version) writes it.
std::string VersionText(const Version& version);
