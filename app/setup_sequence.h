// The setup sequence: every step from locating Python to the closing prompt,
// and the removal of the installation's entries from Path.
#pragma once

#include "app/pip_config_folder.h"
#include "app/python_installer.h"
#include "app/setup_script.h"
#include "packages/package_check.h"
#include "packages/package_set.h"
#include "packages/requirements.h"

#include <optional>
#include <string>
#include <vector>

// The located installation directory, without one trailing backslash.
extern std::string PythonInstallDir;

struct RunOptions {
    bool quiet = false;       // no closing prompt
    bool whatIf = false;      // Path is not changed and no batch is run
    bool unattended = false;  // the batch runs without a window, its output relayed
    PackageSource source;     // what the setup script installs from
    std::optional<std::string> python;  // the TAG or DIR of /python (ANSI): the installation instead of the located one
    std::vector<Requirement> packages = DefaultPackageSet();  // what the installation must hold afterwards
    std::vector<RequirementsLine> fileRequirements;  // in place of packages, when a file names them
    std::optional<InstallerChoice> installer;  // installs Python first when the run finds none
    std::optional<std::wstring> registerDirectory;  // /register DIR: registered first, then the installation
    bool unregister = false;  // a removal also deletes the registrations of its directory
    PipConfigFolder pipConfig;  // pip's machine-wide configuration folder, made before the batch when missing
};

// Runs the steps once; returns 0 when every step was done: both
// directories are entries of the machine Path, the batch ran and ended
// with exit code 0, and the installation then holds every package of
// options.packages (with whatIf: both would be entries); 2 when one was
// not. When no installation is found, or the one found cannot be put on
// Path (its directory refused, or not there), nothing is changed and no
// batch is run. With options.installer, a run that finds
// none installs it first: the installer's outcome (87, 1618, 2) when that
// ends the run, 3010 in place of 0 when it asked for a restart; a dry run
// says it would and returns 0. A dry run also says whether pip's
// machine-wide configuration folder would be made, or refuses the run (87)
// when it is not safe. With options.registerDirectory the folder is
// registered first (RegisterRuntime: 87 or 2 end the run) and is the
// installation. Failures outside the setup-script step are not caught
// here; they end the program through main.
int RunSetup(RunOptions options);

// Takes `directory` (ANSI) and its Scripts directory out of the machine
// Path, or those of the registered installation (the one options.python
// names, when it is given) when no directory is given; with
// options.unregister then also the directory's machine-wide registrations.
// Returns true when neither is (or would be) an entry afterwards.
bool RunRemoval(const std::optional<std::string>& directory, const RunOptions& options);

// What a check found, for those who read it as a structure.
struct CheckReport {
    bool ready = false;
    bool found = false;                        // an installation was found to check
    std::string pythonDirectory;               // ANSI, as its line shows it
    std::optional<std::string> pythonVersion;  // from python.exe's file version; none when unknown
    struct Presence {
        std::string directory;  // ANSI, absolute as its line shows it
        bool entry = false;     // an entry of the machine Path
    };
    std::vector<Presence> path;                 // the installation directory, then Scripts
    std::vector<PackageVerdict> packages;       // in the order of their lines
    std::vector<DependencyFault> dependencies;  // in the order of their lines
};

// Says whether the installation (the located one, or the one options.python
// names) is ready: whether its two directories are entries of the machine
// Path and whether it holds every package of options.packages, one line for
// each; with options.registerDirectory, that folder, and whether it is
// registered as /register registers it. Changes nothing and starts
// nothing. `ready` is true when all of it is so.
CheckReport RunCheck(RunOptions options);
