// Finding the registered Python installation, and listing every
// registration for those who choose one themselves.
#pragma once

#include "platform/errors.h"

#include <optional>
#include <string>
#include <vector>

// The InstallPath of the first registered version whose InstallPath key
// opens, machine-wide first (an Anaconda result there is passed over), per
// user second; exactly as stored, or "" when none is usable. Absent keys are
// not failures; a value of the wrong type raises ERegistryException.
std::string FindPythonInstallPath();

// Where a version is registered under SOFTWARE\Python\PythonCore, in the
// order the registrations are listed.
enum class RegistryPlace {
    Machine,       // HKEY_LOCAL_MACHINE, 64-bit view: where the locator looks first
    User,          // HKEY_CURRENT_USER: where it looks second
    Machine32Bit,  // HKEY_LOCAL_MACHINE, 32-bit view: never looked at by the locator
};

struct PythonRegistration {
    std::string tag;  // the version's key name (ANSI)
    RegistryPlace place;
    std::optional<std::string> installPath;  // its InstallPath as stored; none when that key does not open
    // Why the InstallPath key opened but its value could not be read (of
    // another type, or changed between the queries); none when it was read.
    std::optional<platform::ERegistryException> unreadable;
};

// Every registered version: machine-wide (64-bit view), per user, then
// machine-wide in the 32-bit view (left out where there is no separate
// one), each in enumeration order. Reads only; a value that
// FindPythonInstallPath would fail on is kept as the registration's
// `unreadable`, not raised.
std::vector<PythonRegistration> ListPythonRegistrations();

// Why the locator would not take a registration if it came to it.
enum class PassedOver {
    No,
    NoInstallPath,   // its InstallPath key does not open: the search goes on
    EmptyInstallPath,  // the key opens without a value: the search of that root ends empty
    Anaconda,        // machine-wide with "anaconda" in its path (a case-sensitive test)
    OtherView,       // the 32-bit view, which the locator does not read
    UnreadableInstallPath,  // its value is no string: the locator would fail on it
};
PassedOver WhyPassedOver(const PythonRegistration& registration);

// The registration whose InstallPath FindPythonInstallPath returns from the
// same registry; nullptr when it returns "" or fails.
const PythonRegistration* LocatedRegistration(const std::vector<PythonRegistration>& registrations);

// Whether the registration's tag is `tag` (ANSI), letter case aside.
bool HasTag(const PythonRegistration& registration, const std::string& tag);

// The first registration, in listing order, whose tag is `tag` (ANSI),
// letter case aside; nullptr when there is none.
const PythonRegistration* RegistrationOfTag(const std::vector<PythonRegistration>& registrations,
                                            const std::string& tag);

// The registration in `place` whose tag is `tag` (ANSI), letter case
// aside; nullptr when there is none.
const PythonRegistration* RegistrationIn(const std::vector<PythonRegistration>& registrations, RegistryPlace place,
                                         const std::string& tag);

// Whether two InstallPath values (ANSI) name the same folder: letter case
// and one trailing backslash aside.
bool SameInstallPath(const std::string& a, const std::string& b);
