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

// True when `descriptor` lets one of those accounts put another file under
// a name that leads through this entry: for the file itself (`file`) write
// or append to it; for a folder above it delete or rename its entries; for
// both, delete or rename the entry itself, or change its DACL or owner.
bool DescriptorLetsOrdinaryUsersReplace(PSECURITY_DESCRIPTOR descriptor, bool file);

// The folder that holds `path` (absolute); "" when `path` is the root
// ("C:\\" or "\\\\server\\share") or has no folder above it.
std::wstring FolderAbove(const std::wstring& path);

// `file` or the first folder above it through which one of those accounts
// may replace the file, as the system reports their security; "" for none.
std::wstring ReplaceableByOrdinaryUsers(const std::wstring& file);
