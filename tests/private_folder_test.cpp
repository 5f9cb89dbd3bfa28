#include "platform/errors.h"
#include "platform/private_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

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
