#include "registration/runtime_keys.h"

#include "platform/registry.h"

#include <windows.h>

#include <vector>

using platform::TRegistry;

namespace {

constexpr char kPython[] = "SOFTWARE\\Python";
constexpr char kPythonCore[] = "SOFTWARE\\Python\\PythonCore";

REGSAM ViewOf(RegistryPlace place)
{
    return place == RegistryPlace::Machine32Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

}  // namespace

RegistryPlace PlaceOf(const RuntimeRegistration& registration)
{
    // Where there is one view only, both flags open it.
    return registration.view64 || !platform::HasSeparate32BitView() ? RegistryPlace::Machine
                                                                     : RegistryPlace::Machine32Bit;
}

void WriteRuntimeRegistration(const RuntimeRegistration& registration)
{
    TRegistry registry(KEY_READ | KEY_WRITE | (registration.view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string tagKey = std::string(kPythonCore) + "\\" + registration.tag;
    // Deepest last, so that taking them back in reverse leaves no half key.
    std::vector<std::string> created;
    try {
        for (const std::string& path : {std::string(kPython), std::string(kPythonCore), tagKey}) {
            bool isNew = false;
            registry.CreateKey(path, isNew);
            if (isNew) created.push_back(path);
        }
        if (created.empty() || created.back() != tagKey)
            platform::RaiseRegistryError("Key '%s' exists", tagKey);
        for (const RegistryText& value : registration.values) registry.WriteString(value.name, value.value);
        bool isNew = false;
        registry.CreateKey(tagKey + "\\InstallPath", isNew);
        for (const RegistryText& value : registration.installPathValues) registry.WriteString(value.name, value.value);
    } catch (const platform::ERegistryException&) {
        registry.CloseKey();
        for (auto at = created.rbegin(); at != created.rend(); ++at) {
            try {
                registry.DeleteKeyTree(*at);
            } catch (const platform::ERegistryException&) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}

void DeleteMachineRegistration(RegistryPlace place, const std::string& tag)
{
    TRegistry registry(KEY_READ | KEY_WRITE | ViewOf(place));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.DeleteKeyTree(std::string(kPythonCore) + "\\" + tag);
    // An empty PythonCore is what a first registration brought: it goes too.
    if (registry.DeleteKeyIfEmpty(kPythonCore)) registry.DeleteKeyIfEmpty(kPython);
}
