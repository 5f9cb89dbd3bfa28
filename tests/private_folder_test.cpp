#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/private_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Contents(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring Temp()
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TEMP", value, MAX_PATH);
    return std::wstring(value, length);
}

// Sets TEMP for this process and puts the old value back.
class TempChange {
public:
    explicit TempChange(const wchar_t* value) : old_(Temp()) { SetEnvironmentVariableW(L"TEMP", value); }
    ~TempChange() { SetEnvironmentVariableW(L"TEMP", old_.c_str()); }

private:
    std::wstring old_;
};

TEST(PrivateFolderTest, IsANewFolderRightUnderTempHoldingWhatWasWritten)
{
    std::wstring folder, file;
    {
        platform::TPrivateFolder owner;
        folder = owner.Path();
        std::wstring temp = Temp();
        if (temp.back() != L'\\') temp += L'\\';
        ASSERT_EQ(folder.compare(0, temp.size(), temp), 0);
        EXPECT_EQ(folder.find(L'\\', temp.size()), std::wstring::npos) << "not right under TEMP";
        EXPECT_NE(folder.back(), L'\\');
        EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

        file = owner.WriteFile(L"requirements.txt", std::string("numpy==1.26.4\r\n\0x", 17));
        EXPECT_EQ(file, folder + L"\\requirements.txt");
        EXPECT_EQ(Contents(file), std::string("numpy==1.26.4\r\n\0x", 17));
        EXPECT_EQ(Contents(owner.WriteFile(L"empty", "")), "");
    }
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(folder));
}

TEST(PrivateFolderTest, NeverOpensANameThatStandsThere)
{
    platform::TPrivateFolder owner;
    const std::wstring file = owner.WriteFile(L"copy.exe", "first");
    try {
        owner.WriteFile(L"copy.exe", "second");
        FAIL() << "a file written over";
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(Contents(file), "first");
}

TEST(PrivateFolderTest, TwoAtOnceAreTwoFolders)
{
    platform::TPrivateFolder first;
    platform::TPrivateFolder second;
    EXPECT_NE(first.Path(), second.Path());
}

// Wine keeps no access list for a folder: what is tested is the
// descriptor every private folder is created with.
TEST(PrivateFolderTest, IsMadeForSystemAndTheAdministratorsAlone)
{
    const platform::UniqueLocalMemory owned = platform::PrivateFolderDescriptor();
    const PSECURITY_DESCRIPTOR descriptor = owned.get();
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "TEMP's entries would be inherited";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "no list grants everyone everything";

    std::set<std::string> granted;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(GetAce(dacl, index, reinterpret_cast<void**>(&header)));
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << index;
        EXPECT_EQ(header->AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << index;
        const auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS)) << index;
        char* sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&ace->SidStart), &sid));
        granted.insert(sid);
        LocalFree(sid);
    }
    EXPECT_EQ(dacl->AceCount, 2u);
    EXPECT_EQ(granted, (std::set<std::string>{"S-1-5-18", "S-1-5-32-544"})) << "SYSTEM and Administrators";
}

// Made one after the other in the same moment, each must find the names
// of those before it taken and go on to a new one.
TEST(PrivateFolderTest, SixtyFourAtOnceAreSixtyFourNewFolders)
{
    std::vector<std::unique_ptr<platform::TPrivateFolder>> folders;
    std::set<std::wstring> paths;
    for (int i = 0; i < 64; ++i) {
        folders.push_back(std::make_unique<platform::TPrivateFolder>());
        paths.insert(folders.back()->Path());
        // Each one is empty, whatever stood at its name before.
        ASSERT_EQ(folders.back()->WriteFile(L"mine", "x"), folders.back()->Path() + L"\\mine") << i;
    }
    EXPECT_EQ(paths.size(), 64u);
}

// While the folder's owner lives, what it wrote is what pip or the
// installer opens: neither the file nor its folder can be changed, moved
// or removed by another handle, only read.
struct Attempt {
    const char* label;
    bool (*attempt)(const std::wstring& folder, const std::wstring& file, const std::wstring& aside);
    bool succeeds;
};

const Attempt kAttempts[] = {
    {"reading, as pip opens a file",
     [](const std::wstring&, const std::wstring& file, const std::wstring&) {
         const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
         if (handle == INVALID_HANDLE_VALUE) return false;
         CloseHandle(handle);
         return true;
     },
     true},
    {"opening the file to write",
     [](const std::wstring&, const std::wstring& file, const std::wstring&) {
         const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
         if (handle == INVALID_HANDLE_VALUE) return false;
         CloseHandle(handle);
         return true;
     },
     false},
    {"deleting the file",
     [](const std::wstring&, const std::wstring& file, const std::wstring&) {
         return DeleteFileW(file.c_str()) != FALSE;
     },
     false},
    {"renaming the file away",
     [](const std::wstring&, const std::wstring& file, const std::wstring& aside) {
         return MoveFileExW(file.c_str(), aside.c_str(), 0) != FALSE;
     },
     false},
    {"renaming the folder away",
     [](const std::wstring& folder, const std::wstring&, const std::wstring& aside) {
         return MoveFileExW(folder.c_str(), aside.c_str(), 0) != FALSE;
     },
     false},
};

TEST(PrivateFolderTest, WhatItWroteCanOnlyBeReadWhileItLives)
{
    for (const Attempt& attempt : kAttempts) {
        const std::wstring aside = Temp() + L"\\pysetup-test-aside";
        std::wstring folder, file;
        {
            platform::TPrivateFolder owner;
            folder = owner.Path();
            file = owner.WriteFile(L"requirements.txt", "numpy==1.26.4\r\n");
            EXPECT_EQ(attempt.attempt(folder, file, aside), attempt.succeeds) << attempt.label;
            EXPECT_EQ(Contents(file), "numpy==1.26.4\r\n") << attempt.label;
        }
        EXPECT_FALSE(Exists(folder)) << attempt.label;
        RemoveDirectoryW(aside.c_str());
        DeleteFileW(aside.c_str());
    }
}

TEST(PrivateFolderTest, AKeptFolderStaysWithWhatWasWrittenInIt)
{
    std::wstring folder, file;
    {
        platform::TPrivateFolder owner(L"pysetup-log-", platform::TPrivateFolder::End::Kept);
        folder = owner.Path();
        EXPECT_EQ(folder.compare(folder.find_last_of(L'\\') + 1, 12, L"pysetup-log-"), 0);
        file = owner.WriteFile(L"pysetup-python-install.log", "done");
    }
    EXPECT_EQ(Contents(file), "done");
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

TEST(PrivateFolderTest, ATempThatIsNotThereIsAnInOutError)
{
    const TempChange change(L"C:\\pysetup-no-such-temp\\below");
    try {
        platform::TPrivateFolder owner;
        FAIL() << "made " << std::string(owner.Path().begin(), owner.Path().end());
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
}

}  // namespace
