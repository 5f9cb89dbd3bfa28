// Writing a runtime's registration into the machine-wide registry and
// taking registrations out again.
#pragma once

#include "registration/install_locator.h"
#include "registration/runtime_registration.h"

#include <string>

// Where the locator's listing shows `registration` once it is written.
RegistryPlace PlaceOf(const RuntimeRegistration& registration);

// Creates HKLM\SOFTWARE\Python\PythonCore\<tag> in the registration's view
// with its values and its InstallPath subkey. The tag's key must not exist
// yet. When any of it fails, every key it created is deleted again and
// ERegistryException is raised.
void WriteRuntimeRegistration(const RuntimeRegistration& registration);

// Deletes the tag's whole key machine-wide in the view of `place` (Machine
// or Machine32Bit), then PythonCore and SOFTWARE\Python when that leaves
// them empty. Raises ERegistryException.
void DeleteMachineRegistration(RegistryPlace place, const std::string& tag);
