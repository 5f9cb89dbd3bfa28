// The package source the command line names, and the rules its values must
// pass before the run starts: the address ends up in pip's configuration
// and in a batch file, the folder and a requirements file's lines in a
// batch file that cmd reads.
#pragma once

#include "app/command_line.h"
#include "app/setup_script.h"
#include "packages/requirements.h"

#include <string>

// Why `url` cannot be the package index, in a few words (GBK); "" when it
// can: https:// (any letter case), no user name or password, a host,
// printable ASCII with none of the characters cmd reads as more than text,
// a path whose last segment is "simple" or "+simple" (a final "/" or not).
// The first rule broken, in this order, gives the reason. The build's check
// of PackageIndexUrl follows the same rules in the same order.
std::string IndexUrlRefusal(const std::wstring& url);

// Why the folder `absolute` cannot be the folder of wheels, in a few words
// (GBK); "" when it can: no character that cmd expands or cuts inside
// quotes, a name the batch file can carry, an existing directory.
std::string FindLinksRefusal(const std::wstring& absolute);

struct PackageSourceChoice {
    PackageSource source;  // the build's mirror and set where the line names nothing
    std::vector<RequirementsLine> requirements;  // the file's, includes in their place, for the check; none: the built-in set
    std::string refusal;   // the line that refuses a value (GBK, no line end); "" when none is refused
    std::string notice;    // a line the run writes first (GBK); "" for none
    std::string requirementsSha256;  // of the copy pip reads, lower-case hex; "" without a file
};

// The package source of `line`: its address, its folder made absolute, the
// machine-wide configuration or not, the requirements of its file (read
// once, here) or the built-in set. The folder, and without
// /requirements-sha256 each file of the list, must be safe by the rule of
// who may write (registration/who_may_write.h); with it, the copy's bytes
// must have that SHA-256.
PackageSourceChoice ChoosePackageSource(const CommandLine& line);

// The requirements of the file `line` names, for a check, which writes no
// batch and so judges no package source: the file's rules alone, whoever
// may write it.
PackageSourceChoice ChooseRequirementsToCheck(const CommandLine& line);
