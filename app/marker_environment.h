// What markers are evaluated against: the installation as its own Python
// would describe itself.
#pragma once

#include "packages/marker.h"

#include <string>

// The environment of the installation in `installDirectory` (ANSI):
// python_version and python_full_version from the file version of its
// python.exe (python_full_version also empty when that is not numbered as
// Python's own builds number it; both empty when it has none), platform_machine as Python's
// platform.machine() gives it on Windows (PROCESSOR_ARCHITEW6432, else
// PROCESSOR_ARCHITECTURE: "AMD64" on 64-bit Windows also for a 32-bit
// Python), the rest what every CPython on Windows says.
MarkerEnvironment InstallationEnvironment(const std::string& installDirectory);
