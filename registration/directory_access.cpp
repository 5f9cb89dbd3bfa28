#include "registration/directory_access.h"

#include "platform/environment.h"
#include "platform/file_security.h"

#include <algorithm>

namespace {

// What lets an account put its own file where a search finds it: adding a
// file or subdirectory, deleting a child, taking over the DACL or the owner.
// On a file the two low bits are write data and append data.
constexpr ACCESS_MASK kPlantingRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
// What lets an account swap a folder further up, or what it holds, for its
// own: removing or renaming a child or the folder itself, taking over the
// DACL or the owner. Adding a folder beside them does not (every drive root
// lets Authenticated Users do that).
constexpr ACCESS_MASK kSwappingRights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

constexpr WELL_KNOWN_SID_TYPE kOrdinaryAccounts[] = {
    WinWorldSid,        WinAuthenticatedUserSid, WinBuiltinUsersSid,
    WinInteractiveSid,  WinBuiltinGuestsSid,     WinAnonymousSid,
};

bool IsOrdinaryAccount(PSID sid)
{
    for (const WELL_KNOWN_SID_TYPE account : kOrdinaryAccounts)
        if (IsWellKnownSid(sid, account)) return true;
    return false;
}

// Each account is judged as a token of its own, since a denial to one group
// does not stop members of another; every such token also holds Everyone,
// except an anonymous one (Windows keeps Anonymous out of Everyone).
bool AppliesTo(PSID sid, WELL_KNOWN_SID_TYPE account)
{
    return IsWellKnownSid(sid, account) || (account != WinAnonymousSid && IsWellKnownSid(sid, WinWorldSid));
}

struct Entry {
    bool allows = false;
    bool denies = false;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    PSID sid = nullptr;
};

// Object and callback (conditional) entries may or may not apply to a
// directory: their grants count and their denials do not, so that doubt
// only ever leads to a warning, never to silence.
Entry Read(const ACE_HEADER* header)
{
    Entry entry;
    entry.flags = header->AceFlags;
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
        entry.allows = true;
        entry.mask = ace->Mask;
        entry.sid = const_cast<DWORD*>(&ace->SidStart);
        break;
    }
    case ACCESS_DENIED_ACE_TYPE: {
        const auto* ace = reinterpret_cast<const ACCESS_DENIED_ACE*>(header);
        entry.denies = true;
        entry.mask = ace->Mask;
        entry.sid = const_cast<DWORD*>(&ace->SidStart);
        break;
    }
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE: {
        const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
        // The SID follows whichever of the two GUIDs the entry carries.
        const BYTE* sid = reinterpret_cast<const BYTE*>(&ace->ObjectType);
        if (ace->Flags & ACE_OBJECT_TYPE_PRESENT) sid += sizeof(GUID);
        if (ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) sid += sizeof(GUID);
        entry.allows = true;
        entry.mask = ace->Mask;
        entry.sid = const_cast<BYTE*>(sid);
        break;
    }
    default:
        break;
    }
    return entry;
}

// Windows walks the DACL in order and settles each right at the first entry
// that names it, so a right denied before an allow stays denied.
// `toNewFiles` judges the entries a file created in the directory inherits
// (object-inherit ones, inherit-only or not) instead of those on the
// directory itself: a program an administrator puts there later (pip
// upgrading itself) that users may overwrite is as good as planted.
bool Grants(PACL dacl, WELL_KNOWN_SID_TYPE account, bool toNewFiles, ACCESS_MASK rights)
{
    GENERIC_MAPPING fileRights = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ACCESS_MASK granted = 0;
    ACCESS_MASK denied = 0;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(dacl, index, &ace)) break;
        const Entry entry = Read(static_cast<const ACE_HEADER*>(ace));
        if (!entry.allows && !entry.denies) continue;
        const bool applies = toNewFiles ? (entry.flags & OBJECT_INHERIT_ACE) != 0
                                        : (entry.flags & INHERIT_ONLY_ACE) == 0;
        if (!applies || !AppliesTo(entry.sid, account)) continue;
        // GENERIC_WRITE and GENERIC_ALL stand for the file rights they map to.
        ACCESS_MASK mask = entry.mask;
        MapGenericMask(&mask, &fileRights);
        if (entry.allows)
            granted |= mask & ~denied;
        else
            denied |= mask & ~granted;
    }
    return (granted & rights) != 0;
}

// `toNewFiles`: also the rights that files made later inherit.
bool LetsOrdinaryUsers(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights, bool toNewFiles)
{
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    // An owner may always rewrite the DACL, whatever it says.
    if (GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) && owner && IsOrdinaryAccount(owner))
        return true;

    BOOL present = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted)) return false;
    // No DACL (a NULL one, or none at all) lets everyone do everything; an
    // empty one lets nobody but the owner in.
    if (!present || !dacl) return true;
    for (const WELL_KNOWN_SID_TYPE account : kOrdinaryAccounts)
        if (Grants(dacl, account, false, rights) || (toNewFiles && Grants(dacl, account, true, rights))) return true;
    return false;
}

}  // namespace

bool DescriptorLetsOrdinaryUsersWrite(PSECURITY_DESCRIPTOR descriptor)
{
    return LetsOrdinaryUsers(descriptor, kPlantingRights, true);
}

bool DescriptorLetsOrdinaryUsersSwap(PSECURITY_DESCRIPTOR descriptor)
{
    return LetsOrdinaryUsers(descriptor, kSwappingRights, false);
}

bool DescriptorLetsOrdinaryUsersReplace(PSECURITY_DESCRIPTOR descriptor, bool file)
{
    // Rewriting the file, or renaming or deleting it or a folder on the way
    // to it, is what puts other bytes under its name; a folder's right to
    // add new entries is not, since nobody reads the new ones.
    return LetsOrdinaryUsers(
        descriptor, file ? DELETE | WRITE_DAC | WRITE_OWNER | FILE_WRITE_DATA | FILE_APPEND_DATA : kSwappingRights, false);
}

std::wstring FolderAbove(const std::wstring& path)
{
    // Nothing is above the root: "X:\" or "\\server\share".
    size_t root = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' ? 3 : 0;
    if (path.compare(0, 2, L"\\\\") == 0) root = std::min(path.find(L'\\', path.find(L'\\', 2) + 1), path.size());
    const size_t cut = path.find_last_of(L'\\');
    if (path.size() <= root || cut == std::wstring::npos) return {};
    return path.substr(0, std::max(cut, root));
}

std::wstring ReplaceableByOrdinaryUsers(const std::wstring& file)
{
    bool isFile = true;
    for (std::wstring entry = file; !entry.empty(); entry = FolderAbove(entry), isFile = false) {
        // Unreadable (no access to the security of a share's folders) is no
        // ground for a refusal: what can be read is judged.
        const platform::UniqueLocalMemory descriptor = platform::ReadOwnerAndDacl(entry);
        if (descriptor && DescriptorLetsOrdinaryUsersReplace(descriptor.get(), isFile)) return entry;
    }
    return {};
}

bool OrdinaryUsersCanWrite(const std::string& directory)
{
    // Unreadable (gone, or access to its security denied) is no ground for
    // a warning, and this is advice: it must never stop the setup itself.
    const platform::UniqueLocalMemory descriptor = platform::ReadOwnerAndDacl(directory);
    return descriptor && DescriptorLetsOrdinaryUsersWrite(descriptor.get());
}

bool OrdinaryUsersCanReplaceFile(const std::wstring& path)
{
    const std::wstring full = platform::FullPathName(path);
    if (full.empty()) return true;
    size_t level = 0;
    for (std::wstring at = full; !at.empty(); at = FolderAbove(at), ++level) {
        const platform::UniqueLocalMemory descriptor = platform::ReadOwnerAndDacl(at);
        // A share may not show its access: what cannot be judged is not trusted.
        if (!descriptor) return true;
        if (level < 2 ? DescriptorLetsOrdinaryUsersWrite(descriptor.get())
                      : DescriptorLetsOrdinaryUsersSwap(descriptor.get()))
            return true;
    }
    return false;
}
