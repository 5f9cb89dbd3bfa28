// Which Python a run works on when the command line names one, and the list
// of every registered Python to choose from.
#pragma once

#include "registration/install_locator.h"

#include <optional>
#include <string>
#include <vector>

// The installation that /python `value` (ANSI) names, as the locator would
// give it (one trailing backslash still on). A value holding "\", "/" or
// ":" is a directory, taken when it holds python.exe; any other value is a
// version tag, and the first registration of it (letter case aside; the
// places and order of the registration list) gives its InstallPath, the
// Anaconda rule aside. None when the directory holds no python.exe, or the
// tag is not registered or its InstallPath is missing or empty. Raises
// ERegistryException when that InstallPath is of another type.
std::optional<std::string> ChosenInstallPath(const std::string& value);

// Whether the directory a run would register for `installPath` (ANSI) is
// not there (or is a file); false when its full path cannot be formed.
bool DirectoryIsMissing(const std::string& installPath);

// Whether /python `value` (ANSI) names a directory rather than a version tag.
bool NamesDirectory(const std::string& value);

// One registration as the list shows it.
struct RegistrationRow {
    RegistryPlace place;
    std::string tag;                         // ANSI
    std::optional<std::string> installPath;  // as stored (ANSI); none when its key does not open
    bool taken = false;                      // the one a run without /python takes
    std::string remarks;                     // why a run would not take it (GBK), as the line ends; "" for none
};

// Every registered version, in the order of ListPythonRegistrations.
std::vector<RegistrationRow> RegistrationRows();

// The place as the machine-readable list names it: "HKLM-64", "HKCU" or "HKLM-32".
const char* PlaceCode(RegistryPlace place);

// Writes one line for every registered version: "* " in front of the one a
// run without /python takes, two blanks in front of the others, the tag,
// where it is registered and its InstallPath as stored, and at the end why
// a run would not take it; or one line saying that none is registered.
void WriteRegisteredPythons();
