// The setup sequence: every step from locating Python to the closing prompt,
// and the removal of the installation's entries from Path.
#pragma once

#include "app/setup_script.h"

#include <optional>
#include <string>

// The located installation directory, without one trailing backslash.
extern std::string PythonInstallDir;

struct RunOptions {
    bool quiet = false;       // no closing prompt
    bool whatIf = false;      // Path is not changed and no batch is run
    bool unattended = false;  // the batch runs without a window, its output relayed
    PackageSource source;     // what the setup script installs from
    std::optional<std::string> python;  // the TAG or DIR of /python (ANSI): the installation instead of the located one
};

// Runs the steps once; returns true when every step was done: both
// directories are entries of the machine Path and the batch ran and ended
// with exit code 0 (with whatIf: both would be entries). When the Python
// that options.python names is not found, nothing is changed and no batch
// is run. Failures outside
// the setup-script step are not caught here; they end the program through
// main.
bool RunSetup(const RunOptions& options);

// Takes `directory` (ANSI) and its Scripts directory out of the machine
// Path, or those of the registered installation (the one options.python
// names, when it is given) when no directory is given. Returns true when neither is (or would be) an entry afterwards.
bool RunRemoval(const std::optional<std::string>& directory, const RunOptions& options);
