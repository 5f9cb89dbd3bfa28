#include "registration/who_may_write.h"

#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/environment.h"

using platform::Place;

namespace {

// What puts other bytes under the entry's own name: writing or appending to
// it, deleting or renaming it (rename needs DELETE), taking over its DACL
// or owner.
constexpr ACCESS_MASK kReplacing = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;
// What changes which files a folder read whole holds: adding files or
// folders, deleting its children, and replacing the folder itself.
constexpr ACCESS_MASK kFilling =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// What swaps a folder on the way for another, or what it holds: deleting
// or renaming it or its children, taking over its DACL or owner. Adding a
// folder beside them does not (every drive root lets Authenticated Users
// do that).
constexpr ACCESS_MASK kSwapping = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

// The SID of TrustedInstaller, NT SERVICE\TrustedInstaller.
struct TrustedInstallerSid {
    BYTE revision = SID_REVISION;
    BYTE count = 6;
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    DWORD subAuthorities[6] = {80, 956008885, 3418522649u, 1831038044, 1853292631, 2271478464u};
};

bool IsTrusted(PSID sid, PSID runner)
{
    TrustedInstallerSid trustedInstaller;
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           EqualSid(sid, &trustedInstaller) || (runner && EqualSid(sid, runner));
}

// Entries that name no account of their own: CREATOR OWNER and CREATOR
// GROUP are templates for what is created inside, so what they grant goes
// to whoever may create there, and that right is judged where it counts;
// OWNER RIGHTS grants to the owner, who is judged first.
bool NamesNoAccount(PSID sid)
{
    return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid) ||
           IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

struct Entry {
    bool allows = false;
    bool denies = false;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    PSID sid = nullptr;
};

// Object and callback (conditional) entries may or may not apply: their
// grants count and their denials do not, so that doubt only ever leads to
// a refusal, never to trust.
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

// A denial stops every holder of an allowed SID only when it names that
// SID, or Everyone (which every token but an anonymous one holds).
bool DenialCovers(PSID denied, PSID allowed)
{
    return EqualSid(denied, allowed) ||
           (IsWellKnownSid(denied, WinWorldSid) && !IsWellKnownSid(allowed, WinAnonymousSid));
}

// The first account other than the trusted ones to which `dacl` grants one
// of `rights`: on the entry itself, or (`toNewFiles`) on the files that
// will be created in it, through the entries they inherit. Windows settles
// each right at the first entry that names it, so a right denied before is
// no grant.
PSID FirstGrantee(PACL dacl, ACCESS_MASK rights, bool toNewFiles, PSID runner)
{
    GENERIC_MAPPING fileRights = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(dacl, index, &ace)) break;
        const Entry entry = Read(static_cast<const ACE_HEADER*>(ace));
        const bool applies = toNewFiles ? (entry.flags & OBJECT_INHERIT_ACE) != 0
                                        : (entry.flags & INHERIT_ONLY_ACE) == 0;
        if (!entry.allows || !applies || NamesNoAccount(entry.sid) || IsTrusted(entry.sid, runner)) continue;
        // GENERIC_WRITE and GENERIC_ALL stand for the file rights they map to.
        ACCESS_MASK granted = entry.mask;
        MapGenericMask(&granted, &fileRights);
        for (DWORD before = 0; before < index && (granted & rights); ++before) {
            void* earlier = nullptr;
            if (!GetAce(dacl, before, &earlier)) break;
            const Entry denial = Read(static_cast<const ACE_HEADER*>(earlier));
            const bool denialApplies = toNewFiles ? (denial.flags & OBJECT_INHERIT_ACE) != 0
                                                  : (denial.flags & INHERIT_ONLY_ACE) == 0;
            if (!denial.denies || !denialApplies || !DenialCovers(denial.sid, entry.sid)) continue;
            ACCESS_MASK denied = denial.mask;
            MapGenericMask(&denied, &fileRights);
            granted &= ~denied;
        }
        if (granted & rights) return entry.sid;
    }
    return nullptr;
}

std::vector<BYTE> Copy(PSID sid)
{
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

AccessVerdict JudgeEntry(PSECURITY_DESCRIPTOR descriptor, LocationKind kind, Place place, PSID runner)
{
    AccessVerdict verdict;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) return verdict;
    // An owner may always rewrite the DACL, whatever it says.
    if (!IsTrusted(owner, runner)) {
        verdict.account = Copy(owner);
        return verdict;
    }
    const bool readWhole = (kind == LocationKind::ReadFolder && place == Place::Location) ||
                           (kind == LocationKind::Program && place == Place::FolderOfIt);
    const ACCESS_MASK rights = readWhole                    ? kFilling
                               : place == Place::Location || place == Place::InsideIt ? kReplacing
                                                                                       : kSwapping;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return verdict;
    // No DACL (a NULL one, or none at all) lets everyone do everything; an
    // empty one lets nobody but the owner in.
    if (!present || !dacl) {
        BYTE everyone[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof everyone;
        CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
        verdict.account = Copy(everyone);
        return verdict;
    }
    // A file an administrator puts into a folder read whole later (pip's
    // configuration, a new wheel) gets what its entries pass on.
    PSID grantee = FirstGrantee(dacl, rights, false, runner);
    if (!grantee && readWhole) grantee = FirstGrantee(dacl, kReplacing, true, runner);
    if (grantee)
        verdict.account = Copy(grantee);
    else
        verdict.safe = true;
    return verdict;
}

WriteVerdict JudgeLocation(const std::wstring& path, LocationKind kind)
{
    std::wstring absolute = platform::FullPathName(path);
    if (absolute.empty()) return {false, path, "无法读取其安全信息: " + platform::SystemMessage(ERROR_FILENAME_EXCED_RANGE)};
    // "C:\wheels\" is the folder "C:\wheels"; the root keeps its backslash.
    if (absolute.size() > 3 && absolute.back() == L'\\') absolute.pop_back();
    std::vector<BYTE> runner = platform::RunningAccount();
    for (const platform::SecuredEntry& entry :
         platform::ReadSecurityToRoot(absolute, kind == LocationKind::ReadFolder)) {
        if (!entry.descriptor)
            return {false, entry.path, "无法读取其安全信息: " + platform::SystemMessage(entry.error)};
        AccessVerdict verdict = JudgeEntry(entry.descriptor.get(), kind, entry.place, runner.data());
        if (verdict.safe) continue;
        return {false, entry.path,
                verdict.account.empty() ? std::string("无法读取其所有者") : platform::AccountName(verdict.account.data())};
    }
    return {};
}

std::string UnsafeLocationLine(const std::string& what, const WriteVerdict& verdict)
{
    return what + platform::WideToAnsi(verdict.location) + "（" + verdict.account + "）";
}
