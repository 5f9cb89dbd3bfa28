// What a Python runtime copied into a folder (python.exe, Lib) is
// registered as, the way python.org's installer registers one for all
// users (PEP 514): pure rules, from what the folder's python.exe says.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// A CPython version as its python.exe's file version gives it.
struct PythonVersion {
    std::string majorMinor;  // "3.16"; "" when there is no file version
    std::string full;        // "3.16.0", "3.16.0rc1"; "" when the third number is not numbered as CPython's builds number it
};

// Python's build writes the file version's third number as micro * 1000 +
// level * 10 + serial, the level 10 to 12 for a, b and rc and 15 for a
// final release; any other numbering gives no `full`.
PythonVersion PythonVersionOf(const std::array<unsigned, 4>& fileVersion);

// The platforms python.org builds, as a PE header's machine field names them.
enum class RuntimeMachine { X86, Amd64, Arm64 };

// The runtime's platform for a PE machine field (0x14c, 0x8664, 0xAA64);
// none for any other.
std::optional<RuntimeMachine> RuntimeMachineOf(unsigned imageMachine);

// One REG_SZ value; the name "" is the key's default value.
struct RegistryText {
    std::string name;
    std::string value;
};

struct RuntimeRegistration {
    std::string tag;  // the key under SOFTWARE\Python\PythonCore: "3.16", "3.16-32", "3.16-arm64"
    bool view64 = true;  // in the 64-bit view; else the 32-bit view
    std::string version;  // X.Y.Z as its Version value says it
    std::vector<RegistryText> values;             // of the tag's key
    std::vector<RegistryText> installPathValues;  // of its InstallPath subkey
};

// The registration of the runtime in `directory` (ANSI, absolute, without
// a trailing backslash), of `version` (with `full`) for `machine`; the
// windowed executable's value only when the folder has a pythonw.exe.
RuntimeRegistration RegistrationOfRuntime(const std::string& directory, const PythonVersion& version,
                                          RuntimeMachine machine, bool hasPythonw);
