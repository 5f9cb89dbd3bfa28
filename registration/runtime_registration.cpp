#include "registration/runtime_registration.h"

PythonVersion PythonVersionOf(const std::array<unsigned, 4>& fileVersion)
{
    PythonVersion version;
    version.majorMinor = std::to_string(fileVersion[0]) + "." + std::to_string(fileVersion[1]);
    const unsigned third = fileVersion[2], level = third % 1000 / 10, serial = third % 10;
    if (level < 10 || (level > 12 && level != 15)) return version;
    version.full = version.majorMinor + "." + std::to_string(third / 1000);
    if (level != 15) version.full += (level == 10 ? "a" : level == 11 ? "b" : "rc") + std::to_string(serial);
    return version;
}

std::optional<RuntimeMachine> RuntimeMachineOf(unsigned imageMachine)
{
    switch (imageMachine) {
    case 0x14c: return RuntimeMachine::X86;
    case 0x8664: return RuntimeMachine::Amd64;
    case 0xAA64: return RuntimeMachine::Arm64;
    }
    return std::nullopt;
}

RuntimeRegistration RegistrationOfRuntime(const std::string& directory, const PythonVersion& version,
                                          RuntimeMachine machine, bool hasPythonw)
{
    const char* suffix = machine == RuntimeMachine::X86 ? "-32" : machine == RuntimeMachine::Arm64 ? "-arm64" : "";
    const char* bits = machine == RuntimeMachine::X86 ? "32bit" : "64bit";
    const char* shown = machine == RuntimeMachine::X86   ? " (32-bit)"
                        : machine == RuntimeMachine::Arm64 ? " (ARM64)"
                                                           : " (64-bit)";
    RuntimeRegistration registration;
    registration.tag = version.majorMinor + suffix;
    // A 32-bit Python reads its own registration through the 32-bit view.
    registration.view64 = machine != RuntimeMachine::X86;
    registration.version = version.full;
    registration.values = {{"DisplayName", "Python " + version.majorMinor + shown},
                           {"SupportUrl", "https://www.python.org/"},
                           {"Version", version.full},
                           {"SysVersion", version.majorMinor},
                           {"SysArchitecture", bits}};
    registration.installPathValues = {{"", directory + "\\"}, {"ExecutablePath", directory + "\\python.exe"}};
    if (hasPythonw) registration.installPathValues.push_back({"WindowedExecutablePath", directory + "\\pythonw.exe"});
    return registration;
}
