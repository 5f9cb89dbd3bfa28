// /register DIR: a Python runtime copied into a folder becomes a registered,
// machine-wide Python; /remove DIR /unregister takes it out again.
#pragma once

#include <string>

// What came of registering the runtime.
struct RegisteredRuntime {
    int exitCode = 0;       // 0: the run goes on with `directory`; 87: refused; 2: the write failed
    std::string directory;  // absolute, without a trailing backslash (ANSI)
    bool needsPip = false;  // no Scripts\pip.exe: the batch brings pip first
};

// Checks the folder `directory` (as the command line gave it) and, unless
// the same registration is there already, registers it machine-wide as
// python.org's installer does (with `whatIf`: says what it would write).
// Refuses, changing nothing, a folder that is no absolute local path, holds
// no python.exe or Lib, whose python.exe is no Windows program of a
// platform Python is built for or carries no CPython version, that
// ordinary users may change, or whose tag is registered for another
// folder. Writes a line for each outcome. Called under the machine lock.
RegisteredRuntime RegisterRuntime(const std::wstring& directory, bool whatIf);

// Whether the folder `directory` (as the command line gave it) is
// registered as RegisterRuntime would register it; a line when not.
// Changes nothing.
bool ReportRuntimeRegistered(const std::wstring& directory);

// Deletes every machine-wide registration (either view) whose InstallPath
// is `directory` (ANSI, absolute), and nothing else; with `whatIf` says
// what it would delete. A line for each, or one saying there is none.
// Returns true when none is (or would be) left. Raises ERegistryException.
bool UnregisterRuntime(const std::string& directory, bool whatIf);
