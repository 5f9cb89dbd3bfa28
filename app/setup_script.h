// The setup script: the seven commands the batch file runs.
#pragma once

#include <string>

// The package-index mirror pip is pointed at unless the command line names
// another, fixed by the build (the rules of IndexUrlRefusal).
extern const char PackageIndexUrl[];

// Where pip gets the packages from.
struct PackageSource {
    std::string indexUrl = PackageIndexUrl;  // printable ASCII, nothing cmd reads as more than text
    std::wstring findLinks;                  // absolute folder of wheels, no index at all; "" for none
    bool allUsers = false;                   // pip's machine-wide configuration gets the index
};

// Seven lines, each ended by CR LF, in the ANSI code page: point pip at the
// index, upgrade pip, install the packages (from the folder when there is
// one) and show the pinned ones.
std::string SetupScript(const PackageSource& source);
