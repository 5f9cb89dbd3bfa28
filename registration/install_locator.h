// Finding the registered Python installation.
#pragma once

#include <string>

// The InstallPath of the first registered version whose InstallPath key
// opens, machine-wide first (an Anaconda result there is passed over), per
// user second; exactly as stored, or "" when none is usable. Absent keys are
// not failures; a value of the wrong type raises ERegistryException.
std::string FindPythonInstallPath();
