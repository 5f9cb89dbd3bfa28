#include "registration/directory_access.h"
#include "platform/file_security.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using Descriptor = std::unique_ptr<void, LocalFreeDeleter>;

Descriptor FromSddl(const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        ADD_FAILURE() << "not a descriptor Wine can read: " << sddl << " (error " << GetLastError() << ")";
    return Descriptor(descriptor);
}

struct AccessCase {
    const char* sddl;
    bool writable;
};

class DirectoryAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(DirectoryAccessTest, FlagsWhatOrdinaryAccountsMayPlant)
{
    const Descriptor descriptor = FromSddl(GetParam().sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(DescriptorLetsOrdinaryUsersWrite(descriptor.get()), GetParam().writable) << GetParam().sddl;
}

#define TRUSTED_INSTALLER "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
#define SOME_USER "S-1-5-21-1004336348-1177238915-682003330-1001"

INSTANTIATE_TEST_SUITE_P(Table, DirectoryAccessTest, testing::Values(
    // C:\Python39 made by an administrator under C:\ on Windows 10: it
    // inherits "Modify" (0x1301bf) for Authenticated Users.
    AccessCase{"O:BAD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
               "(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
               true},
    // C:\Program Files: TrustedInstaller's; users read and execute only.
    AccessCase{"O:" TRUSTED_INSTALLER "G:" TRUSTED_INSTALLER
               "D:PAI(A;OICIIO;GA;;;CO)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;BA)"
               "(A;;0x1301bf;;;BA)(A;OICIIO;GXGR;;;BU)(A;;0x1200a9;;;BU)(A;CIIO;GA;;;" TRUSTED_INSTALLER ")"
               "(A;;FA;;;" TRUSTED_INSTALLER ")(A;;0x1200a9;;;S-1-15-2-1)(A;OICIIO;GXGR;;;S-1-15-2-1)",
               false},
    // A folder in a user's profile: SYSTEM, Administrators and that user.
    AccessCase{"O:" SOME_USER "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" SOME_USER ")", false},
    // What Wine reports for every directory.
    AccessCase{"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)",
               false},
    // Each ordinary account, each planting right, generic rights mapped.
    AccessCase{"O:BAD:(A;;0x2;;;WD)", true},         // add a file
    AccessCase{"O:BAD:(A;;0x4;;;AU)", true},         // add a subdirectory
    AccessCase{"O:BAD:(A;;0x40;;;BU)", true},        // delete a child
    AccessCase{"O:BAD:(A;;WD;;;IU)", true},          // change the DACL
    AccessCase{"O:BAD:(A;;WO;;;BG)", true},          // take ownership
    AccessCase{"O:BAD:(A;;GW;;;AN)", true},
    AccessCase{"O:BAD:(A;;GA;;;BU)", true},
    // Delete the directory itself, write attributes and extended attributes,
    // read and execute: nothing that puts a file in it.
    AccessCase{"O:BAD:(A;;0x1301b9;;;BU)", false},
    // Full control for accounts that are not ordinary ones.
    AccessCase{"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;PU)(A;;FA;;;" SOME_USER ")", false},
    AccessCase{"O:BAD:(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;BU)", false},
    // Inherit-only: a grant only to subdirectories made later leaves this
    // one and its files as they are; one that files made later inherit
    // lets users overwrite them.
    AccessCase{"O:BAD:(A;;0x1200a9;;;BU)(A;CIIO;GA;;;BU)", false},
    AccessCase{"O:BAD:(A;;0x1200a9;;;BU)(A;OIIO;GW;;;BU)", true},
    AccessCase{"O:BAD:(A;;0x1200a9;;;BU)(A;OI;0x1200a9;;;BU)(D;OIIO;0xc0046;;;BU)(A;OIIO;GA;;;BU)", false},
    // The first entry that names a right settles it.
    AccessCase{"O:BAD:(D;;0xc0046;;;BU)(A;;FA;;;BU)", false},
    AccessCase{"O:BAD:(A;;FA;;;BU)(D;;0xc0046;;;BU)", true},
    AccessCase{"O:BAD:(D;;0x2;;;BU)(A;;0x6;;;BU)", true},
    // A denial to Everyone holds for every member of Users; one to
    // Anonymous does not.
    AccessCase{"O:BAD:(D;;0xc0046;;;WD)(A;;FA;;;AU)", false},
    AccessCase{"O:BAD:(D;;FA;;;AN)(A;;FA;;;BU)", true},
    AccessCase{"O:BAD:(D;;FA;;;WD)(A;;FA;;;AN)", true},
    // The owner may rewrite the DACL, whatever it says.
    AccessCase{"O:BUD:(A;;FA;;;SY)", true},
    AccessCase{"O:WDD:", true},
    // An empty DACL lets nobody in; a descriptor without one lets everyone.
    AccessCase{"O:BAD:", false},
    AccessCase{"O:BA", true}),
    test_support::CaseNumber());

// Who may replace a file pip is told to trust: through the file itself or
// a folder above it. A folder's right to take new entries does not count:
// nobody reads them.
struct ReplaceCase {
    const char* sddl;
    bool file;         // the file itself, else a folder above it
    bool replaceable;
};

class ReplaceableEntryTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceableEntryTest, FlagsWhatOrdinaryAccountsMayReplace)
{
    const Descriptor descriptor = FromSddl(GetParam().sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(DescriptorLetsOrdinaryUsersReplace(descriptor.get(), GetParam().file), GetParam().replaceable)
        << GetParam().sddl << (GetParam().file ? " (file)" : " (folder)");
}

INSTANTIATE_TEST_SUITE_P(Table, ReplaceableEntryTest, testing::Values(
    // C:\ on Windows 10: Authenticated Users may make folders in it (which
    // the Path rule flags), not delete or rename what is there.
    ReplaceCase{"O:" TRUSTED_INSTALLER "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)"
                "(A;OICIIO;SDGXGWGR;;;AU)",
                false, false},
    // C:\ProgramData: Users may add files and folders to it and below.
    ReplaceCase{"O:SYD:PAI(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
                false, false},
    // A folder made by an administrator under C:\, and a file in it: both
    // inherit "Modify" for Authenticated Users.
    ReplaceCase{"O:BAD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
                "(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
                false, true},
    ReplaceCase{"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)", true, true},
    // A file an administrator copied into C:\ProgramData\pysetup.
    ReplaceCase{"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)", true, false},
    // What Wine reports for every path.
    ReplaceCase{"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)",
                true, false},
    ReplaceCase{"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)",
                false, false},
    // Each right that replaces, for each kind of entry.
    ReplaceCase{"O:BAD:(A;;0x2;;;BU)", true, true},      // write data
    ReplaceCase{"O:BAD:(A;;0x4;;;IU)", true, true},      // append data
    ReplaceCase{"O:BAD:(A;;GW;;;AU)", true, true},
    ReplaceCase{"O:BAD:(A;;SD;;;WD)", true, true},       // delete or rename it
    ReplaceCase{"O:BAD:(A;;SD;;;BU)", false, true},
    ReplaceCase{"O:BAD:(A;;0x40;;;BU)", false, true},    // delete or rename an entry of the folder
    ReplaceCase{"O:BAD:(A;;WD;;;BG)", false, true},      // change the DACL
    ReplaceCase{"O:BAD:(A;;WO;;;AN)", true, true},       // take ownership
    // Adding entries to a folder, or a file's meaningless delete-child bit.
    ReplaceCase{"O:BAD:(A;;0x1200af;;;BU)", false, false},
    ReplaceCase{"O:BAD:(A;;0x1200e9;;;BU)", true, false},
    // A grant only to what is made later inside leaves the folder as it is.
    ReplaceCase{"O:BAD:(A;;0x1200a9;;;BU)(A;OICIIO;GA;;;BU)", false, false},
    // The first entry that names a right settles it.
    ReplaceCase{"O:BAD:(D;;0xd0006;;;BU)(A;;FA;;;BU)", true, false},
    ReplaceCase{"O:BAD:(D;;0x10006;;;BU)(A;;FA;;;BU)", true, true},
    // An ordinary owner, or no DACL at all.
    ReplaceCase{"O:BUD:(A;;FA;;;SY)", true, true},
    ReplaceCase{"O:BA", false, true},
    ReplaceCase{"O:BAD:", true, false}),
    test_support::CaseNumber());

// The entries judged on the way from a file to its root.
TEST(FolderAbove, WalksUpToTheDriveOrTheShare)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\certs\\corp\\ca.pem", L"C:\\certs\\corp"},
        {L"C:\\certs\\corp", L"C:\\certs"},
        {L"C:\\certs", L"C:\\"},
        {L"C:\\ca.pem", L"C:\\"},
        {L"C:\\", L""},
        {L"C:\\\u8BC1\u4E66\\ca.pem", L"C:\\\u8BC1\u4E66"},
        {L"\\\\server\\share\\certs\\ca.pem", L"\\\\server\\share\\certs"},
        {L"\\\\server\\share\\ca.pem", L"\\\\server\\share"},
        {L"\\\\server\\share", L""},
    };
    for (const auto& [path, above] : cases) EXPECT_EQ(FolderAbove(path), above) << testing::PrintToString(path);
}

class FolderAboveTest : public testing::TestWithParam<AccessCase> {};

// A folder above the installer's: only what swaps what it holds counts.
TEST_P(FolderAboveTest, FlagsWhatLetsOrdinaryAccountsSwapItsChildren)
{
    const Descriptor descriptor = FromSddl(GetParam().sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(DescriptorLetsOrdinaryUsersSwap(descriptor.get()), GetParam().writable) << GetParam().sddl;
}

INSTANTIATE_TEST_SUITE_P(Table, FolderAboveTest, testing::Values(
    // C:\ on Windows 10: Authenticated Users may add folders (AD) and get
    // Modify only on what is made below (inherit-only): nothing above a
    // folder is swapped.
    AccessCase{"O:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
               "(A;;0x4;;;AU)",
               false},
    // A folder an administrator made under C:\: Modify for Authenticated Users.
    AccessCase{"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)", true},
    AccessCase{"O:" TRUSTED_INSTALLER "D:PAI(A;;0x1301bf;;;BA)(A;;0x1200a9;;;BU)(A;;FA;;;" TRUSTED_INSTALLER ")",
               false},
    // Each right that swaps: the folder itself (renamed away), a child, the DACL, the owner.
    AccessCase{"O:BAD:(A;;SD;;;BU)", true},
    AccessCase{"O:BAD:(A;;0x40;;;AU)", true},
    AccessCase{"O:BAD:(A;;WD;;;WD)", true},
    AccessCase{"O:BAD:(A;;WO;;;IU)", true},
    AccessCase{"O:BUD:(A;;FA;;;SY)", true},
    // Adding files and folders does not; nor do rights only new files inherit.
    AccessCase{"O:BAD:(A;;0x1200af;;;BU)", false},
    AccessCase{"O:BAD:(A;OIIO;GA;;;BU)", false},
    AccessCase{"O:BA", true}),
    test_support::CaseNumber());

#undef TRUSTED_INSTALLER
#undef SOME_USER

// Built by hand: Wine's SDDL reader turns "D:NO_ACCESS_CONTROL" into an
// empty DACL, and neither it nor Wine's Add...ObjectAce functions make
// object entries.
class BuiltDescriptor : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
        DWORD size = sizeof users_;
        ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users_, &size));
        size = sizeof administrators_;
        ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators_, &size));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor_, administrators_, FALSE));
        ASSERT_TRUE(InitializeAcl(dacl(), sizeof dacl_, ACL_REVISION_DS));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl(), FALSE));
    }

    PACL dacl() { return reinterpret_cast<PACL>(dacl_); }

    // An object entry for Users carrying the GUIDs `objectFlags` names.
    void AddObjectEntry(BYTE type, ACCESS_MASK mask, DWORD objectFlags)
    {
        const GUID guid = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
        alignas(DWORD) BYTE entry[128] = {};
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(entry);
        ace->Header.AceType = type;
        ace->Mask = mask;
        ace->Flags = objectFlags;
        BYTE* next = reinterpret_cast<BYTE*>(&ace->ObjectType);
        for (const DWORD present : {ACE_OBJECT_TYPE_PRESENT, ACE_INHERITED_OBJECT_TYPE_PRESENT}) {
            if (!(objectFlags & present)) continue;
            std::memcpy(next, &guid, sizeof guid);
            next += sizeof guid;
        }
        const DWORD sidLength = GetLengthSid(users_);
        std::memcpy(next, users_, sidLength);
        ace->Header.AceSize = static_cast<WORD>(next + sidLength - entry);
        ASSERT_TRUE(AddAce(dacl(), ACL_REVISION_DS, MAXDWORD, entry, ace->Header.AceSize)) << GetLastError();
    }

    SECURITY_DESCRIPTOR descriptor_ = {};
    BYTE users_[SECURITY_MAX_SID_SIZE] = {};
    BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE dacl_[512] = {};
};

TEST_F(BuiltDescriptor, NullDaclLetsEveryoneWrite)
{
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE));
    EXPECT_TRUE(DescriptorLetsOrdinaryUsersWrite(&descriptor_));
}

// The account is found behind however many GUIDs the entry carries.
TEST_F(BuiltDescriptor, ObjectEntryGrantsCount)
{
    for (const DWORD objectFlags : {0ul, static_cast<unsigned long>(ACE_OBJECT_TYPE_PRESENT),
                                    static_cast<unsigned long>(ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT)}) {
        ASSERT_TRUE(InitializeAcl(dacl(), sizeof dacl_, ACL_REVISION_DS));
        AddObjectEntry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_GENERIC_READ, objectFlags);
        EXPECT_FALSE(DescriptorLetsOrdinaryUsersWrite(&descriptor_)) << objectFlags;
        AddObjectEntry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_ADD_FILE, objectFlags);
        EXPECT_TRUE(DescriptorLetsOrdinaryUsersWrite(&descriptor_)) << objectFlags;
    }
}

TEST_F(BuiltDescriptor, ObjectEntryDenialsDoNotHideAGrant)
{
    AddObjectEntry(ACCESS_DENIED_OBJECT_ACE_TYPE, FILE_ALL_ACCESS, 0);
    ASSERT_TRUE(AddAccessAllowedAce(dacl(), ACL_REVISION_DS, FILE_ADD_FILE, users_));
    EXPECT_TRUE(DescriptorLetsOrdinaryUsersWrite(&descriptor_));
}

// Wine keeps no access list for a file beyond what its Unix mode can hold
// (a grant to Everyone): it reads back a descriptor made from the mode, so
// only the reading and the "not writable" side can be shown on a real
// directory here; a grant to Everyone goes through the program's own tests.
class DirectoryOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        directory_ = std::string(temp) + "pysetup-access-" + std::to_string(GetCurrentProcessId());
        std::filesystem::remove_all(directory_);
        ASSERT_TRUE(CreateDirectoryA(directory_.c_str(), nullptr)) << GetLastError();
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string directory_;
};

TEST_F(DirectoryOnDisk, ReadsItsOwnerAndDacl)
{
    const platform::UniqueLocalMemory descriptor = platform::ReadOwnerAndDacl(directory_);
    ASSERT_TRUE(descriptor);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted));
    EXPECT_NE(owner, nullptr);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    EXPECT_GT(dacl->AceCount, 0);

    char* sddl = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        descriptor.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sddl, nullptr));
    RecordProperty("sddl", sddl);
    std::printf("%s: %s\n", directory_.c_str(), sddl);
    LocalFree(sddl);
    // Wine's made-up descriptor gives Everyone read and execute only.
    EXPECT_FALSE(OrdinaryUsersCanWrite(directory_));
}

// Wine's made-up descriptors let Everyone read and execute only, down to
// the root of the drive; a location that cannot be read is not trusted.
TEST_F(DirectoryOnDisk, AFileIsReplaceableOnlyWhereItsAccessSaysSoOrCannotBeRead)
{
    const std::wstring file = std::filesystem::path(directory_ + "\\python.exe").wstring();
    std::filesystem::create_directories(directory_ + "\\sub");
    { std::ofstream(directory_ + "\\python.exe") << "MZ"; }
    EXPECT_FALSE(OrdinaryUsersCanReplaceFile(file));
    EXPECT_TRUE(OrdinaryUsersCanReplaceFile(file + L".missing"));
    EXPECT_TRUE(OrdinaryUsersCanReplaceFile(L"\\\\localhost\\nosuchshare\\python.exe"));
}

TEST_F(DirectoryOnDisk, MissingDirectoryCannotBeJudged)
{
    const std::string missing = directory_ + "\\absent";
    EXPECT_FALSE(platform::ReadOwnerAndDacl(missing));
    EXPECT_FALSE(OrdinaryUsersCanWrite(missing));
}

}  // namespace
