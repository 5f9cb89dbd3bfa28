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

// True when `descriptor` lets those accounts swap a folder's children or the
// folder itself for their own: delete or rename them, change its DACL or
// owner. Adding new entries beside them is not enough.
bool DescriptorLetsOrdinaryUsersSwap(PSECURITY_DESCRIPTOR descriptor);

// True when those accounts may have put their own bytes at the file `path`
// (UTF-16): the file or its folder lets them write as the first rule says,
// or a folder further up, to the root of its drive or share, lets them swap
// what it holds; also when the access of any of them cannot be read.
bool OrdinaryUsersCanReplaceFile(const std::wstring& path);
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
