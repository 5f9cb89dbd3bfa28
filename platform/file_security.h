// Reading who owns a file or directory and who may do what with it, from
// the entry itself up to the root of its drive or share.
#pragma once

#include "platform/handles.h"

#include <string>
#include <vector>

namespace platform {

// The owner and DACL of `path` as one security descriptor; empty when they
// cannot be read (the path does not exist, or we may not read them), with
// the system's error code in `error` where given.
UniqueLocalMemory ReadOwnerAndDacl(const std::wstring& path, DWORD* error = nullptr);
UniqueLocalMemory ReadOwnerAndDacl(const std::string& path);  // the same, for a path in ANSI

// The folder that holds `path` (absolute); "" when `path` is the root
// ("C:\\" or "\\\\server\\share") or has no folder above it.
std::wstring FolderAbove(const std::wstring& path);

// Where an entry stands beside the location that was asked about.
enum class Place {
    Location,    // the file or folder itself
    InsideIt,    // a file right inside the folder
    FolderOfIt,  // the folder that holds it
    FurtherUp,   // a folder above that one, up to the root of the drive or share
};

struct SecuredEntry {
    std::wstring path;
    Place place = Place::Location;
    UniqueLocalMemory descriptor;  // its owner and DACL; empty when they cannot be read
    DWORD error = 0;               // why not
};

// The security of `absolute`, then, with `filesInside`, of each file right
// inside it, then of each folder above it up to the root, nearest first.
std::vector<SecuredEntry> ReadSecurityToRoot(const std::wstring& absolute, bool filesInside);

// The SID of the account whose token the program runs with.
std::vector<BYTE> RunningAccount();

// The account `sid` names, "DOMAIN\\name" (GBK) as LookupAccountSid gives
// it, else its SID string ("S-1-5-21-...").
std::string AccountName(PSID sid);

// Creates the folder `path` with the security descriptor that `sddl`
// writes; false when something of that name already exists. Raises
// EInOutError for any other failure.
bool CreateFolderWithAccess(const std::wstring& path, const wchar_t* sddl);

}  // namespace platform
