// Whether ordinary accounts may plant programs or DLLs in a directory.
#pragma once

#include <windows.h>

#include <string>

// True when `descriptor` (its owner and DACL) lets Everyone, Authenticated
// Users, Users, Interactive, Guests or Anonymous add, delete or replace
// entries of the directory, change its DACL or owner, or write to the files
// that will be created in it.
bool DescriptorLetsOrdinaryUsersWrite(PSECURITY_DESCRIPTOR descriptor);

// The same for `directory` (ANSI) as the system reports it; false when its
// owner and DACL cannot be read.
bool OrdinaryUsersCanWrite(const std::string& directory);
