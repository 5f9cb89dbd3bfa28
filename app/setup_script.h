// The setup script: the commands the batch file runs.
#pragma once

#include <string>
#include <vector>

// The package-index mirror pip is pointed at unless the command line names
// another, fixed by the build (the rules of IndexUrlRefusal).
extern const char PackageIndexUrl[];

// Where pip gets the packages from, and which packages.
struct PackageSource {
    std::string indexUrl = PackageIndexUrl;  // printable ASCII, nothing cmd reads as more than text
    std::wstring findLinks;                  // absolute folder of wheels, no index at all; "" for none
    bool allUsers = false;                   // pip's machine-wide configuration gets the index
    std::wstring cert;    // absolute PEM file of the CA certificates pip trusts; "" for pip's own
    std::string proxy;    // "http://host:port" (or https://) pip goes through; "" for none
    std::string timeout;  // seconds pip waits for the network; "" for pip's own default
    // The requirements of a file, its includes in their place, each as its
    // line writes it (ASCII), instead of the built-in set; none: that set.
    std::vector<std::string> requirements;
    std::wstring requirementsCopy;  // the file that pip reads them from
    bool ensurePip = false;  // the installation has no pip yet: Python's own ensurepip brings it first
};

// The lines, each ended by CR LF, in the ANSI code page: bring pip when
// the installation has none, point pip at the
// index (and at the certificates, the proxy and the timeout it reaches it
// with, where there are any), upgrade pip, install the packages (from the folder when there is
// one). For the built-in set, one install for each and a last line that
// shows the pinned ones; for a file's requirements, one install of them
// all from their copy, so that pip resolves them together.
std::string SetupScript(const PackageSource& source);

// The bytes of the copy pip reads: the file's requirements, one a line,
// each ended by CR LF.
std::string RequirementsCopy(const PackageSource& source);
