// Project names as pip compares and accepts them.
#pragma once

#include <string>
#include <string_view>

// The name pip compares by: ASCII letters lower-cased and every run of
// "-", "_" and "." made one "-", so "PyOpenSSL" and "pyopenssl",
// "zope.interface" and "zope_interface" are one project.
std::string CanonicalName(std::string_view name);

// True when `c` may stand in a project name: an ASCII letter or digit, ".",
// "-" or "_".
bool IsNameCharacter(char c);

// True when `text` is a project name: ASCII letters and digits, with ".",
// "-" and "_" only between them (it starts and ends with a letter or digit).
bool IsProjectName(std::string_view text);
