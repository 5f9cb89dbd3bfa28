/*
 * Fills a marker environment from the process's environment variables and the file version of the
 * installation's python.exe, without running that Python.
 */
#include "app/marker_environment.h"

#include "platform/ansi_text.h"
#include "platform/environment.h"
#include "platform/file_version.h"
#include "registration/runtime_registration.h"

MarkerEnvironment InstallationEnvironment(const std::string& installDirectory)
{
    MarkerEnvironment environment;
    environment.platform_machine = platform::GetEnvironmentString("PROCESSOR_ARCHITEW6432");
    // Windows sets the first variable only for a 32-bit process on 64-bit Windows, where
    // PROCESSOR_ARCHITECTURE would say x86.
    if (environment.platform_machine.empty())
        environment.platform_machine = platform::GetEnvironmentString("PROCESSOR_ARCHITECTURE");
    const std::optional<std::array<unsigned, 4>> version =
        platform::FileVersion(platform::AnsiToWide(installDirectory + "\\python.exe"));
    // No version is not a failure: the caller still gets the machine set above.
    if (!version) return environment;
    const PythonVersion python = PythonVersionOf(*version);
    environment.python_version = python.majorMinor;
    environment.python_full_version = python.full;
    return environment;
}
