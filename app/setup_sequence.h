// The setup sequence: every step from locating Python to the closing prompt.
#pragma once

#include <string>

// The located installation directory, without one trailing backslash.
extern std::string PythonInstallDir;

// Runs the steps once; returns true when every step was done: both
// directories are entries of the machine Path and the batch ran and ended
// with exit code 0. Failures outside the setup-script step are not caught
// here; they end the program through main.
bool RunSetup();
