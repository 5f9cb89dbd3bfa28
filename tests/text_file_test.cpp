#include "platform/errors.h"
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

TEST_F(TextFileTest, NeverOpensAFileThatIsAlreadyThere)
{
    std::ofstream(path_, std::ios::binary) << std::string(1000, 'x');
    try {
        platform::TTextFile file(path_);
        FAIL() << "an existing file must not be opened";
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(Contents(), std::string(1000, 'x'));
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

// The scratch file's directory, and the names in it other than `path_`.
std::vector<std::string> OtherNames(const std::string& directory, const std::string& except)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != ".." && directory + name != except) names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

class ScratchFileTest : public TextFileTest {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        directory_ = std::string(temp) + "pysetup-scratch-test\\";
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        path_ = directory_ + "command.cmd";
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string directory_;
};

TEST_F(ScratchFileTest, IsMovedOverAnOlderLongerFile)
{
    std::ofstream(path_, std::ios::binary) << std::string(1000, 'x');
    platform::TScratchFile file(directory_);
    file.Write("short\r\n");
    file.MoveOver(path_);
    EXPECT_EQ(Contents(), "short\r\n");
    EXPECT_TRUE(OtherNames(directory_, path_).empty());
}

TEST_F(ScratchFileTest, IsRemovedWhenItCannotReplaceTheName)
{
    // Windows refuses to rename onto a name that another handle holds open.
    HANDLE locker = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    {
        platform::TScratchFile file(directory_);
        file.Write("script\r\n");
        try {
            file.MoveOver(path_);
            ADD_FAILURE() << "a name held open must not be replaced";
        } catch (const platform::EInOutError& failure) {
            EXPECT_EQ(failure.ErrorCode(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
            EXPECT_EQ(failure.Message(), "File access denied");
        }
    }
    CloseHandle(locker);
    EXPECT_EQ(Contents(), "");
    EXPECT_TRUE(OtherNames(directory_, path_).empty());
}

TEST_F(ScratchFileTest, IsRemovedWhenAbandoned)
{
    {
        platform::TScratchFile file(directory_);
        file.Write("abandoned");
        EXPECT_EQ(OtherNames(directory_, path_).size(), 1u);
    }
    EXPECT_TRUE(OtherNames(directory_, path_).empty());
}

TEST_F(ScratchFileTest, HeldFileCanBeReadButNotChangedReplacedOrDeleted)
{
    std::ofstream(path_, std::ios::binary) << "script\r\n";
    const platform::UniqueFile held = platform::HoldForReading(path_);
    EXPECT_EQ(Contents(), "script\r\n");
    EXPECT_EQ(CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA(path_.c_str()));
    std::ofstream(directory_ + "other", std::ios::binary) << "other";
    EXPECT_FALSE(MoveFileExA((directory_ + "other").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents(), "script\r\n");
}

}  // namespace
