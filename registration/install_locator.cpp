#include "registration/install_locator.h"

#include "platform/registry.h"

using platform::TRegistry;
using platform::TStringList;

namespace {

constexpr char kPythonCore[] = "SOFTWARE\\Python\\PythonCore";
constexpr char kAnacondaMarker[] = "anaconda";

// The search ends at the first InstallPath key that opens, even when its
// default value is empty: the registry's order decides, not the version.
std::string FirstInstallPath(TRegistry& registry, TStringList& versions)
{
    if (!registry.OpenKey(kPythonCore, false)) return {};
    registry.GetKeyNames(versions);
    registry.CloseKey();
    for (const std::string& version : versions) {
        if (registry.OpenKey(std::string(kPythonCore) + "\\" + version + "\\InstallPath", false)) {
            std::string directory = registry.ReadString("");
            registry.CloseKey();
            return directory;
        }
    }
    return {};
}

}  // namespace

std::string FindPythonInstallPath()
{
    // The 64-bit view: this 32-bit program would otherwise be shown only the
    // registrations of 32-bit Pythons (Wow6432Node) on 64-bit Windows.
    TRegistry registry(KEY_READ | KEY_WOW64_64KEY);
    TStringList versions;

    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    std::string directory = FirstInstallPath(registry, versions);
    if (directory.find(kAnacondaMarker) != std::string::npos) directory.clear();

    if (directory.empty()) {
        registry.SetRootKey(HKEY_CURRENT_USER);
        directory = FirstInstallPath(registry, versions);
    }
    return directory;
}
