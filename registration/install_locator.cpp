#include "registration/install_locator.h"

#include "platform/ansi_text.h"
#include "platform/registry.h"

#include <windows.h>

#include <algorithm>

using platform::TRegistry;
using platform::TStringList;

namespace {

constexpr char kPythonCore[] = "SOFTWARE\\Python\\PythonCore";
constexpr char kAnacondaMarker[] = "anaconda";

struct Root {
    HKEY key;
    RegistryPlace place;
};

// The roots the locator searches, in its order, both through the 64-bit
// view: this 32-bit program would otherwise be shown only the
// registrations of 32-bit Pythons (Wow6432Node) on 64-bit Windows.
const Root kLocatorRoots[] = {{HKEY_LOCAL_MACHINE, RegistryPlace::Machine},
                              {HKEY_CURRENT_USER, RegistryPlace::User}};
constexpr REGSAM kLocatorAccess = KEY_READ | KEY_WOW64_64KEY;

// Fills `versions` with the version tags under the accessor's root; false
// when PythonCore does not open there.
bool ReadVersionTags(TRegistry& registry, TStringList& versions)
{
    if (!registry.OpenKey(kPythonCore, false)) return false;
    registry.GetKeyNames(versions);
    registry.CloseKey();
    return true;
}

PythonRegistration ReadRegistration(TRegistry& registry, RegistryPlace place, const std::string& version)
{
    PythonRegistration registration{version, place, std::nullopt, std::nullopt};
    if (registry.OpenKey(std::string(kPythonCore) + "\\" + version + "\\InstallPath", false)) {
        try {
            registration.installPath = registry.ReadString("");
        } catch (const platform::ERegistryException& failure) {
            registration.unreadable = failure;
        }
        registry.CloseKey();
    }
    return registration;
}

// The search of a root ends at the first InstallPath key that opens, even
// when its default value is empty: the registry's order decides, not the
// version. Nothing after that one is read; when its value cannot be read,
// the search fails there.
std::optional<PythonRegistration> FirstWithInstallPath(TRegistry& registry, TStringList& versions,
                                                       RegistryPlace place)
{
    if (!ReadVersionTags(registry, versions)) return std::nullopt;
    for (const std::string& version : versions) {
        PythonRegistration registration = ReadRegistration(registry, place, version);
        if (registration.unreadable) throw *registration.unreadable;
        if (registration.installPath) return registration;
    }
    return std::nullopt;
}

void AppendRegistrations(TRegistry& registry, RegistryPlace place, TStringList& versions,
                         std::vector<PythonRegistration>& registrations)
{
    if (!ReadVersionTags(registry, versions)) return;
    for (const std::string& version : versions)
        registrations.push_back(ReadRegistration(registry, place, version));
}

}  // namespace

std::string FindPythonInstallPath()
{
    TRegistry registry(kLocatorAccess);
    TStringList versions;
    for (const Root& root : kLocatorRoots) {
        registry.SetRootKey(root.key);
        const std::optional<PythonRegistration> first = FirstWithInstallPath(registry, versions, root.place);
        if (first && WhyPassedOver(*first) == PassedOver::No) return *first->installPath;
    }
    return {};
}

std::vector<PythonRegistration> ListPythonRegistrations()
{
    std::vector<PythonRegistration> registrations;
    TStringList versions;
    {
        TRegistry registry(kLocatorAccess);
        for (const Root& root : kLocatorRoots) {
            registry.SetRootKey(root.key);
            AppendRegistrations(registry, root.place, versions, registrations);
        }
    }
    // Where there is one view only, the flag is ignored and would list the
    // same keys twice.
    if (platform::HasSeparate32BitView()) {
        TRegistry registry(KEY_READ | KEY_WOW64_32KEY);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        AppendRegistrations(registry, RegistryPlace::Machine32Bit, versions, registrations);
    }
    return registrations;
}

PassedOver WhyPassedOver(const PythonRegistration& registration)
{
    if (registration.unreadable) return PassedOver::UnreadableInstallPath;
    if (!registration.installPath) return PassedOver::NoInstallPath;
    if (registration.installPath->empty()) return PassedOver::EmptyInstallPath;
    if (registration.place == RegistryPlace::Machine &&
        registration.installPath->find(kAnacondaMarker) != std::string::npos)
        return PassedOver::Anaconda;
    if (registration.place == RegistryPlace::Machine32Bit) return PassedOver::OtherView;
    return PassedOver::No;
}

const PythonRegistration* LocatedRegistration(const std::vector<PythonRegistration>& registrations)
{
    for (const Root& root : kLocatorRoots) {
        const auto first = std::find_if(registrations.begin(), registrations.end(),
                                        [&root](const PythonRegistration& registration) {
                                            return registration.place == root.place &&
                                                   (registration.installPath || registration.unreadable);
                                        });
        if (first == registrations.end()) continue;
        if (first->unreadable) return nullptr;
        if (WhyPassedOver(*first) == PassedOver::No) return &*first;
    }
    return nullptr;
}

bool HasTag(const PythonRegistration& registration, const std::string& tag)
{
    return CompareStringOrdinal(platform::AnsiToWide(registration.tag).c_str(), -1, platform::AnsiToWide(tag).c_str(),
                                -1, TRUE) == CSTR_EQUAL;
}

const PythonRegistration* RegistrationOfTag(const std::vector<PythonRegistration>& registrations,
                                            const std::string& tag)
{
    for (const PythonRegistration& registration : registrations)
        if (HasTag(registration, tag)) return &registration;
    return nullptr;
}

const PythonRegistration* RegistrationIn(const std::vector<PythonRegistration>& registrations, RegistryPlace place,
                                         const std::string& tag)
{
    for (const PythonRegistration& registration : registrations)
        if (registration.place == place && HasTag(registration, tag)) return &registration;
    return nullptr;
}

bool SameInstallPath(const std::string& a, const std::string& b)
{
    return CompareStringOrdinal(platform::AnsiToWide(platform::WithoutTrailingBackslash(a)).c_str(), -1,
                                platform::AnsiToWide(platform::WithoutTrailingBackslash(b)).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}
