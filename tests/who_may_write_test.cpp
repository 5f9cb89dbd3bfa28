#include "registration/who_may_write.h"
#include "app/pip_config_folder.h"
#include "platform/file_security.h"
#include "support/case_names.h"
#include "support/gbk.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using platform::Place;
using test_support::Gbk;

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using Descriptor = std::unique_ptr<void, LocalFreeDeleter>;

Descriptor FromSddl(const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl && !ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        ADD_FAILURE() << "not a descriptor Wine can read: " << sddl << " (error " << GetLastError() << ")";
    return Descriptor(descriptor);
}

Descriptor Sid(const char* text)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(text, &sid)) ADD_FAILURE() << "not a SID: " << text;
    return Descriptor(sid);
}

std::string SidText(const std::vector<BYTE>& sid)
{
    char* text = nullptr;
    if (!ConvertSidToStringSidA(const_cast<BYTE*>(sid.data()), &text)) return "?";
    std::string copy = text;
    LocalFree(text);
    return copy;
}

#define TRUSTED_INSTALLER "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
#define SOME_USER "S-1-5-21-1004336348-1177238915-682003330-1001"
#define DOMAIN_USERS "S-1-5-21-1-2-3-513"
// The administrator's own account, which runs the program in these rows.
#define RUNNER "S-1-5-21-1004336348-1177238915-682003330-1005"
#define WINE_USER "S-1-5-21-0-0-0-1000"

// What the rule says of one entry: "" for safe, the SID it names, or
// "unreadable" for a descriptor that could not be read.
struct EntryCase {
    const char* label;
    const char* sddl;  // nullptr: its security could not be read
    LocationKind kind;
    Place place;
    const char* answer;
};

class JudgeEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(JudgeEntryTest, NamesTheFirstAccountOutsideTheTrustedOnesThatMayWrite)
{
    const EntryCase& c = GetParam();
    const Descriptor descriptor = FromSddl(c.sddl);
    const Descriptor runner = Sid(RUNNER);
    const AccessVerdict verdict = JudgeEntry(descriptor.get(), c.kind, c.place, runner.get());
    const std::string answer = verdict.safe ? "" : verdict.account.empty() ? "unreadable" : SidText(verdict.account);
    EXPECT_EQ(answer, c.answer) << c.label << ": " << (c.sddl ? c.sddl : "(unreadable)");
}

constexpr LocationKind kFile = LocationKind::File;
constexpr LocationKind kProgram = LocationKind::Program;
constexpr LocationKind kFolder = LocationKind::ReadFolder;

INSTANTIATE_TEST_SUITE_P(Table, JudgeEntryTest, testing::Values(
    // The safe forms.
    EntryCase{"C:\\Program Files: TrustedInstaller's, users read and execute",
              "O:" TRUSTED_INSTALLER "D:PAI(A;OICIIO;GA;;;CO)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;BA)"
              "(A;;0x1301bf;;;BA)(A;OICIIO;GXGR;;;BU)(A;;0x1200a9;;;BU)(A;CIIO;GA;;;" TRUSTED_INSTALLER ")"
              "(A;;FA;;;" TRUSTED_INSTALLER ")(A;;0x1200a9;;;S-1-15-2-1)(A;OICIIO;GXGR;;;S-1-15-2-1)",
              kFolder, Place::Location, ""},
    EntryCase{"a file an administrator copied into C:\\ProgramData\\pysetup",
              "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)", kFile, Place::Location, ""},
    EntryCase{"a folder in the running administrator's profile",
              "O:" RUNNER "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" RUNNER ")", kFolder,
              Place::Location, ""},
    EntryCase{"C:\\ on Windows 10, above a file: Authenticated Users may only add folders",
              "O:" TRUSTED_INSTALLER "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)"
              "(A;OICIIO;SDGXGWGR;;;AU)",
              kFile, Place::FurtherUp, ""},
    EntryCase{"C:\\ProgramData, above a file: Users may add files and folders",
              "O:SYD:PAI(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
              kFile, Place::FolderOfIt, ""},
    EntryCase{"the access pip's configuration folder is made with",
              "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", kFolder, Place::Location, ""},
    EntryCase{"an empty DACL lets nobody but the owner in", "O:BAD:", kFolder, Place::Location, ""},
    EntryCase{"OWNER RIGHTS grants to the owner, who is trusted", "O:BAD:(A;;FA;;;OW)", kFile, Place::Location, ""},
    EntryCase{"read, execute, attributes: nothing that changes bytes", "O:BAD:(A;;0x1201a9;;;BU)", kFile,
              Place::Location, ""},
    // An owner who is an ordinary account may rewrite the DACL, whatever it says.
    EntryCase{"owner: an ordinary account", "O:" SOME_USER "D:(A;;FA;;;SY)", kFile, Place::Location, SOME_USER},
    EntryCase{"owner: Users", "O:BUD:(A;;FA;;;SY)", kFile, Place::FurtherUp, "S-1-5-32-545"},
    // Any other SID that may write, a domain group and a single account included.
    EntryCase{"a domain group's write right", "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;FA;;;" DOMAIN_USERS ")",
              kFile, Place::Location, DOMAIN_USERS},
    EntryCase{"a single account's modify right", "O:BAD:(A;;FA;;;SY)(A;;0x1301bf;;;" SOME_USER ")", kFile,
              Place::Location, SOME_USER},
    EntryCase{"Power Users", "O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;PU)", kFolder, Place::Location, "S-1-5-32-547"},
    EntryCase{"the first of several is named", "O:BAD:(A;;0x1200a9;;;WD)(A;;0x2;;;IU)(A;;0x2;;;BU)", kFolder,
              Place::Location, "S-1-5-4"},
    // CREATOR OWNER: what it passes on goes to whoever may create there.
    EntryCase{"CREATOR OWNER, and a user may add files", "O:BAD:(A;OICIIO;GA;;;CO)(A;;0x1200ab;;;" SOME_USER ")",
              kFolder, Place::Location, SOME_USER},
    EntryCase{"CREATOR OWNER, only administrators create", "O:BAD:(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;BU)", kFolder,
              Place::Location, ""},
    EntryCase{"CREATOR OWNER above a file: what a user creates beside it replaces nothing",
              "O:BAD:(A;OICIIO;GA;;;CO)(A;;0x1200ab;;;BU)", kFile, Place::FolderOfIt, ""},
    // Each right that counts on the file itself, generic ones mapped.
    EntryCase{"write data", "O:BAD:(A;;0x2;;;BU)", kFile, Place::Location, "S-1-5-32-545"},
    EntryCase{"append data", "O:BAD:(A;;0x4;;;AU)", kFile, Place::Location, "S-1-5-11"},
    EntryCase{"delete or rename it", "O:BAD:(A;;SD;;;WD)", kFile, Place::Location, "S-1-1-0"},
    EntryCase{"change its DACL", "O:BAD:(A;;WD;;;BG)", kFile, Place::Location, "S-1-5-32-546"},
    EntryCase{"take ownership", "O:BAD:(A;;WO;;;AN)", kFile, Place::Location, "S-1-5-7"},
    EntryCase{"generic write", "O:BAD:(A;;GW;;;AU)", kFile, Place::Location, "S-1-5-11"},
    EntryCase{"generic all", "O:BAD:(A;;GA;;;BU)", kFile, Place::Location, "S-1-5-32-545"},
    EntryCase{"a file's meaningless delete-child bit", "O:BAD:(A;;0x1200e9;;;BU)", kFile, Place::Location, ""},
    // A folder read whole: adding files or folders counts too, and so do
    // the rights files made later inherit; not those of later subfolders.
    EntryCase{"wheels: add a file", "O:BAD:(A;;0x2;;;WD)", kFolder, Place::Location, "S-1-1-0"},
    EntryCase{"wheels: add a folder", "O:BAD:(A;;0x4;;;AU)", kFolder, Place::Location, "S-1-5-11"},
    EntryCase{"wheels: delete a child", "O:BAD:(A;;0x40;;;BU)", kFolder, Place::Location, "S-1-5-32-545"},
    EntryCase{"wheels: delete the folder", "O:BAD:(A;;0x1301b9;;;BU)", kFolder, Place::Location, "S-1-5-32-545"},
    EntryCase{"wheels: new files writable", "O:BAD:(A;;0x1200a9;;;BU)(A;OIIO;GW;;;BU)", kFolder, Place::Location,
              "S-1-5-32-545"},
    EntryCase{"wheels: new subfolders writable", "O:BAD:(A;;0x1200a9;;;BU)(A;CIIO;GA;;;BU)", kFolder,
              Place::Location, ""},
    EntryCase{"a file inside the folder: its own write right", "O:BAD:(A;ID;FA;;;BA)(A;ID;0x1301bf;;;AU)", kFolder,
              Place::InsideIt, "S-1-5-11"},
    EntryCase{"a file inside the folder: adding beside it is the folder's matter", "O:BAD:(A;;0x1200e9;;;BU)",
              kFolder, Place::InsideIt, ""},
    EntryCase{"a Python folder made by an administrator under C:\\: Modify for Authenticated Users",
              "O:BAD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
              "(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
              kFolder, Place::Location, "S-1-5-11"},
    // The installer reads what lies beside it: its folder is judged as a
    // folder read whole, the folders above only for swapping.
    EntryCase{"the installer's folder: add files, delete nothing", "O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200af;;;BU)",
              kProgram, Place::FolderOfIt, "S-1-5-32-545"},
    EntryCase{"a certificate's folder: add files, delete nothing", "O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200af;;;BU)",
              kFile, Place::FolderOfIt, ""},
    EntryCase{"above the installer's folder: add files, delete nothing",
              "O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200af;;;BU)", kProgram, Place::FurtherUp, ""},
    EntryCase{"the installer itself", "O:BAD:(A;;FA;;;SY)(A;;0x1200af;;;BU)", kProgram, Place::Location,
              "S-1-5-32-545"},
    // A folder above: what swaps it or what it holds.
    EntryCase{"write on a folder above: Modify for Authenticated Users",
              "O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)", kFile,
              Place::FurtherUp, "S-1-5-11"},
    EntryCase{"above: rename it", "O:BAD:(A;;SD;;;BU)", kFolder, Place::FurtherUp, "S-1-5-32-545"},
    EntryCase{"above: delete a child", "O:BAD:(A;;0x40;;;AU)", kFile, Place::FolderOfIt, "S-1-5-11"},
    EntryCase{"above: change its DACL", "O:BAD:(A;;WD;;;WD)", kFile, Place::FurtherUp, "S-1-1-0"},
    EntryCase{"above: take ownership", "O:BAD:(A;;WO;;;IU)", kFolder, Place::FolderOfIt, "S-1-5-4"},
    EntryCase{"above: only what new files inherit", "O:BAD:(A;OIIO;GA;;;BU)", kFolder, Place::FurtherUp, ""},
    // A right denied first stays denied for every holder of the SID:
    // denied to the same SID, or to Everyone (not to Anonymous, whom
    // Everyone leaves out).
    EntryCase{"denied first, to the same SID", "O:BAD:(D;;0xd0006;;;BU)(A;;FA;;;BU)", kFile, Place::Location, ""},
    EntryCase{"denied after", "O:BAD:(A;;FA;;;BU)(D;;0xd0006;;;BU)", kFile, Place::Location, "S-1-5-32-545"},
    EntryCase{"denied in part", "O:BAD:(D;;0x10006;;;BU)(A;;FA;;;BU)", kFile, Place::Location, "S-1-5-32-545"},
    EntryCase{"denied to Everyone", "O:BAD:(D;;0xd0046;;;WD)(A;;FA;;;AU)", kFolder, Place::Location, ""},
    EntryCase{"denied to Everyone, allowed to Anonymous", "O:BAD:(D;;FA;;;WD)(A;;FA;;;AN)", kFile, Place::Location,
              "S-1-5-7"},
    EntryCase{"denied to another group", "O:BAD:(D;;FA;;;BU)(A;;FA;;;" DOMAIN_USERS ")", kFile, Place::Location,
              DOMAIN_USERS},
    // What cannot be read is not safe; no DACL lets everyone in.
    EntryCase{"an unreadable folder", nullptr, kFile, Place::FolderOfIt, "unreadable"},
    EntryCase{"no DACL", "O:BA", kFile, Place::FurtherUp, "S-1-1-0"},
    EntryCase{"no owner", "D:(A;;FA;;;SY)", kFile, Place::Location, "unreadable"},
    // What Wine reports for every path: the running account is trusted,
    // another's would not be.
    EntryCase{"Wine's descriptor, another account running",
              "O:" WINE_USER "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" WINE_USER ")(A;OICI;0x1200a9;;;WD)", kFile,
              Place::Location, WINE_USER}),
    test_support::CaseNumber());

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

    bool Safe() { return JudgeEntry(&descriptor_, LocationKind::ReadFolder, Place::Location, administrators_).safe; }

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
    const AccessVerdict verdict = JudgeEntry(&descriptor_, LocationKind::File, Place::Location, administrators_);
    EXPECT_FALSE(verdict.safe);
    EXPECT_EQ(SidText(verdict.account), "S-1-1-0");
}

// The account is found behind however many GUIDs the entry carries.
TEST_F(BuiltDescriptor, ObjectEntryGrantsCount)
{
    for (const DWORD objectFlags : {0ul, static_cast<unsigned long>(ACE_OBJECT_TYPE_PRESENT),
                                    static_cast<unsigned long>(ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT)}) {
        ASSERT_TRUE(InitializeAcl(dacl(), sizeof dacl_, ACL_REVISION_DS));
        AddObjectEntry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_GENERIC_READ, objectFlags);
        EXPECT_TRUE(Safe()) << objectFlags;
        AddObjectEntry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_ADD_FILE, objectFlags);
        EXPECT_FALSE(Safe()) << objectFlags;
    }
}

TEST_F(BuiltDescriptor, ObjectEntryDenialsDoNotHideAGrant)
{
    AddObjectEntry(ACCESS_DENIED_OBJECT_ACE_TYPE, FILE_ALL_ACCESS, 0);
    ASSERT_TRUE(AddAccessAllowedAce(dacl(), ACL_REVISION_DS, FILE_ADD_FILE, users_));
    EXPECT_FALSE(Safe());
}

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
    for (const auto& [path, above] : cases)
        EXPECT_EQ(platform::FolderAbove(path), above) << testing::PrintToString(path);
}

// pip's configuration folder is made with this descriptor; Wine keeps only
// what its Unix mode holds of it, so the descriptor itself is what is shown.
TEST(PipConfigFolderAccess, IsOwnedByAdministratorsProtectedAndWritableBySystemAndAdministratorsOnly)
{
    PSECURITY_DESCRIPTOR made = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipConfigFolderAccess, SDDL_REVISION_1, &made, nullptr));
    const Descriptor descriptor(made);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(made, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(made, &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(made, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    struct Expected {
        WELL_KNOWN_SID_TYPE account;
        ACCESS_MASK mask;
    };
    const Expected expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                                 {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                                 {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_EXECUTE}};
    ASSERT_EQ(dacl->AceCount, 3u);
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, index, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << index;
        EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << index;
        EXPECT_EQ(allowed->Mask, expected[index].mask) << index;
        EXPECT_TRUE(IsWellKnownSid(const_cast<DWORD*>(&allowed->SidStart), expected[index].account)) << index;
    }
    // Safe by the rule for any administrator who runs the program.
    const Descriptor runner = Sid(RUNNER);
    EXPECT_TRUE(JudgeEntry(made, LocationKind::ReadFolder, Place::Location, runner.get()).safe);
}

#undef TRUSTED_INSTALLER
#undef SOME_USER
#undef DOMAIN_USERS
#undef RUNNER
#undef WINE_USER

// Real files and folders: Wine reads back a descriptor made from the Unix
// mode, owned by the account that runs the program, which lets Everyone
// read and execute only, or write once the mode lets "other" write.
class LocationOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        directory_ = std::string(temp) + "pysetup-access-" + std::to_string(GetCurrentProcessId());
        std::filesystem::remove_all(directory_);
        ASSERT_TRUE(CreateDirectoryA(directory_.c_str(), nullptr)) << GetLastError();
        std::filesystem::create_directories(directory_ + "\\wheels");
        std::ofstream(directory_ + "\\wheels\\pip-24.0-py3-none-any.whl") << "PK";
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::wstring Wide(const std::string& relative) const
    {
        return std::filesystem::path(directory_ + relative).wstring();
    }

    // Everyone may change `relative`, as Wine keeps it: as the Unix mode.
    void LetEveryoneChange(const std::string& relative) { test_support::LetEveryoneChange(directory_ + relative); }

    std::string directory_;
};

TEST_F(LocationOnDisk, ReadsTheOwnerAndDaclOfEachEntryUpToTheRoot)
{
    const std::vector<platform::SecuredEntry> entries = platform::ReadSecurityToRoot(Wide("\\wheels"), true);
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, Wide("\\wheels"));
    EXPECT_EQ(entries[0].place, Place::Location);
    EXPECT_EQ(entries[1].path, Wide("\\wheels\\pip-24.0-py3-none-any.whl"));
    EXPECT_EQ(entries[1].place, Place::InsideIt);
    EXPECT_EQ(entries[2].path, Wide(""));
    EXPECT_EQ(entries[2].place, Place::FolderOfIt);
    EXPECT_EQ(entries.back().path, L"C:\\");
    EXPECT_EQ(entries.back().place, Place::FurtherUp);
    for (const platform::SecuredEntry& entry : entries) {
        ASSERT_TRUE(entry.descriptor) << testing::PrintToString(entry.path);
        char* sddl = nullptr;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
            entry.descriptor.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sddl,
            nullptr));
        std::printf("%ls: %s\n", entry.path.c_str(), sddl);
        // Wine's made-up descriptor: an owner and at least an entry for Everyone.
        EXPECT_EQ(std::string(sddl).rfind("O:S-1-", 0), 0u) << sddl;
        LocalFree(sddl);
    }
}

TEST_F(LocationOnDisk, WhatOnlyTheRunningAccountMayWriteIsSafe)
{
    EXPECT_TRUE(JudgeLocation(Wide("\\wheels"), LocationKind::ReadFolder).safe);
    EXPECT_TRUE(JudgeLocation(Wide("\\wheels\\pip-24.0-py3-none-any.whl"), LocationKind::File).safe);
    // A final backslash names the same folder.
    EXPECT_TRUE(JudgeLocation(Wide("\\wheels\\"), LocationKind::ReadFolder).safe);
}

// Each answer names the entry and the account by name: a wheel Everyone
// may write makes its folder unsafe, and the file itself.
TEST_F(LocationOnDisk, NamesTheEntryEveryoneMayWrite)
{
    const std::string wheel = "\\wheels\\pip-24.0-py3-none-any.whl";
    LetEveryoneChange(wheel);
    for (const auto& [judged, kind] : {std::pair{"\\wheels", LocationKind::ReadFolder},
                                       std::pair{"\\wheels\\pip-24.0-py3-none-any.whl", LocationKind::File}}) {
        SCOPED_TRACE(judged);
        const WriteVerdict verdict = JudgeLocation(Wide(judged), kind);
        EXPECT_FALSE(verdict.safe);
        EXPECT_EQ(verdict.location, Wide(wheel));
        EXPECT_EQ(verdict.account, "Everyone");
        EXPECT_EQ(UnsafeLocationLine("x: ", verdict), "x: " + directory_ + wheel + Gbk("（Everyone）"));
    }
}

// Everyone may change the test's own folder: each location below it is
// unsafe through it, a file only for the right to swap what it holds.
TEST_F(LocationOnDisk, AFolderAboveThatEveryoneMayChangeMakesEverythingBelowUnsafe)
{
    LetEveryoneChange("");
    for (const LocationKind kind : {LocationKind::File, LocationKind::Program}) {
        const WriteVerdict verdict = JudgeLocation(Wide("\\wheels\\pip-24.0-py3-none-any.whl"), kind);
        EXPECT_FALSE(verdict.safe);
        EXPECT_EQ(verdict.location, Wide(""));
        EXPECT_EQ(verdict.account, "Everyone");
    }
}

// What does not exist, or whose security cannot be read, is not safe; the
// answer says why, in the system's words.
TEST_F(LocationOnDisk, WhatCannotBeReadIsNotSafe)
{
    const WriteVerdict missing = JudgeLocation(Wide("\\absent.pem"), LocationKind::File);
    EXPECT_FALSE(missing.safe);
    EXPECT_EQ(missing.location, Wide("\\absent.pem"));
    EXPECT_EQ(missing.account, Gbk("无法读取其安全信息: ") + test_support::SystemText(ERROR_FILE_NOT_FOUND));
    const WriteVerdict share = JudgeLocation(L"\\\\localhost\\nosuchshare\\python.exe", LocationKind::Program);
    EXPECT_FALSE(share.safe);
    EXPECT_EQ(share.location, L"\\\\localhost\\nosuchshare\\python.exe");
}

TEST(RunningAccount, IsTheTokensUser)
{
    const std::vector<BYTE> account = platform::RunningAccount();
    ASSERT_FALSE(account.empty());
    EXPECT_TRUE(IsValidSid(const_cast<BYTE*>(account.data())));
    EXPECT_EQ(GetLengthSid(const_cast<BYTE*>(account.data())), account.size());
    // Under Wine it owns every file: what it makes is judged safe for it.
    EXPECT_EQ(SidText(account), "S-1-5-21-0-0-0-1000");
}

TEST(AccountName, IsTheDomainAndNameOrTheSid)
{
    const Descriptor users = Sid("S-1-5-32-545");
    const Descriptor everyone = Sid("S-1-1-0");
    const Descriptor unknown = Sid("S-1-5-21-1-2-3-513");
    EXPECT_EQ(platform::AccountName(users.get()), "BUILTIN\\Users");
    EXPECT_EQ(platform::AccountName(everyone.get()), "Everyone");
    EXPECT_EQ(platform::AccountName(unknown.get()), "S-1-5-21-1-2-3-513");
}

}  // namespace
