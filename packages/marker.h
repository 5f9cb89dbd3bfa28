// Environment markers of PEP 508 ("python_version < \"3.8\"",
// "sys_platform == \"win32\" and extra == \"socks\""), evaluated for one
// Windows installation of CPython.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a marker may ask about the installation; filled once. An empty value
// is one that could not be found: comparisons with it are not decided.
struct MarkerEnvironment {
    std::string os_name = "nt";
    std::string sys_platform = "win32";
    std::string platform_system = "Windows";
    std::string implementation_name = "cpython";
    std::string platform_python_implementation = "CPython";
    std::string platform_machine;     // "AMD64", "x86", "ARM64"
    std::string python_version;       // "3.11"
    std::string python_full_version;  // "3.11.4"; implementation_version too
};

enum class MarkerValue { True, False, Undecided };

// The value of `marker` in `environment`, as packaging's Marker.evaluate
// gives it: "and" before "or", a comparison by PEP 440 where the operator
// and the right side make a version clause, else as text ("in" and "not
// in" as substrings). `extras`: the extras that apply (canonical names); the
// marker is true when it is true for one of them ("" for none), with extra
// "" when there are none. Undecided when the marker cannot be read, or when it depends on
// what the environment does not know (platform_release, platform_version,
// an empty value), as Kleene's logic passes that through "and" and "or".
MarkerValue EvaluateMarker(std::string_view marker, const MarkerEnvironment& environment,
                           const std::vector<std::string>& extras);
