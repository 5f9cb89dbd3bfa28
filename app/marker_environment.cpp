#include "app/marker_environment.h"

#include "platform/ansi_text.h"
#include "platform/environment.h"
#include "platform/file_version.h"

MarkerEnvironment InstallationEnvironment(const std::string& installDirectory)
{
    MarkerEnvironment environment;
    environment.platform_machine = platform::GetEnvironmentString("PROCESSOR_ARCHITEW6432");
    if (environment.platform_machine.empty())
        environment.platform_machine = platform::GetEnvironmentString("PROCESSOR_ARCHITECTURE");
    const std::optional<std::array<unsigned, 4>> version =
        platform::FileVersion(platform::AnsiToWide(installDirectory + "\\python.exe"));
    if (!version) return environment;
    // Python's build writes its third number as micro * 1000 + level * 10 +
    // serial, the level 10 to 12 for a, b and rc and 15 for a final release.
    const unsigned third = (*version)[2], level = third % 1000 / 10, serial = third % 10;
    environment.python_version = std::to_string((*version)[0]) + "." + std::to_string((*version)[1]);
    // Another numbering says nothing of the micro version.
    if (level < 10 || (level > 12 && level != 15)) return environment;
    environment.python_full_version = environment.python_version + "." + std::to_string(third / 1000);
    if (level != 15)
        environment.python_full_version += (level == 10 ? "a" : level == 11 ? "b" : "rc") + std::to_string(serial);
    return environment;
}
