// Installing Python for all users with its own installer, when a run finds
// no installation to work on.
#pragma once

#include <optional>
#include <string>

struct InstallerChoice {
    std::wstring file;                   // the FILE of /installer, as given
    std::optional<std::string> sha256;   // the digest it must have, lower-case hex
    std::optional<std::wstring> runLog;  // the run's /log file: the installer's log goes beside it
};

// What came of the installer.
struct InstalledPython {
    // 0, or 3010 when Windows must restart; otherwise what the run ends
    // with: 87 when FILE was refused and nothing ran, 1618 when another
    // installation kept it from running, 2 when it failed or left no new
    // registration.
    int exitCode = 0;
    std::string installPath;  // the new registration's InstallPath (ANSI); "" when the run ends
};

// Checks FILE and runs a copy of it in a folder of the run's own, for all
// users; `python`, the /python value (ANSI), when it names a directory is
// where it installs, otherwise the tag it must register. Then takes the one
// machine-wide registration that appeared. Writes a line for each step.
// Raises Exception when the copy cannot be made or started.
InstalledPython InstallPython(const InstallerChoice& choice, const std::optional<std::string>& python);
