#include "platform/errors.h"
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

class TextFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char directory[MAX_PATH];
        GetTempPathA(MAX_PATH, directory);
        path_ = std::string(directory) + "pysetup-text-file-test.txt";
        DeleteFileA(path_.c_str());
    }
    void TearDown() override { DeleteFileA(path_.c_str()); }

    std::string Contents() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string path_;
};

TEST_F(TextFileTest, WritesTheBytesUnchanged)
{
    platform::TTextFile file(path_);
    file.Write("line one\r\n\xC5\xE4\xD6\xC3\r\n");
    file.Write("\r\n");
    file.Close();
    EXPECT_EQ(Contents(), "line one\r\n\xC5\xE4\xD6\xC3\r\n\r\n");
}

TEST_F(TextFileTest, ReplacesAnExistingFile)
{
    std::ofstream(path_, std::ios::binary) << std::string(1000, 'x');
    platform::TTextFile file(path_);
    file.Write("short\r\n");
    file.Close();
    EXPECT_EQ(Contents(), "short\r\n");
}

TEST_F(TextFileTest, KeepsTextInItsBufferUntilClosedAndIsReadableMeanwhile)
{
    platform::TTextFile file(path_);
    file.Write(std::string(100, 'a'));
    EXPECT_EQ(Contents(), "") << "less than 128 bytes stay in the buffer";
    file.Write(std::string(100, 'b'));
    EXPECT_EQ(Contents().size(), 128u);
    file.Close();
    EXPECT_EQ(Contents(), std::string(100, 'a') + std::string(100, 'b'));
}

TEST_F(TextFileTest, IsClosedWhenNotClosedExplicitly)
{
    {
        platform::TTextFile file(path_);
        file.Write("abandoned");
    }
    // Only a file that nobody holds open can be opened without sharing.
    HANDLE reopened = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reopened, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(reopened);
}


TEST_F(TextFileTest, MissingDirectoryIsAnInvalidFilename)
{
    try {
        platform::TTextFile file("C:\\no-such-directory-pysetup\\command.cmd");
        FAIL() << "creating a file in a missing directory must fail";
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), 3u);
        EXPECT_EQ(failure.Message(), "Invalid filename");
    }
}

TEST_F(TextFileTest, FileLockedByAnotherHandleIsRefused)
{
    HANDLE locker = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    try {
        platform::TTextFile file(path_);
        FAIL() << "a file open without sharing must not be replaced";
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(failure.Message(), "I/O error 32");
    }
    CloseHandle(locker);
}

}  // namespace
