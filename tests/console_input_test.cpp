/*
 * Exercises platform::ReadLine by swapping the process's standard input handle for a pipe or a
 * file. Feed fills the pipe before the call, Remaining shows what the call left unread, and
 * TearDown restores the saved handle so that later tests are unaffected.
 */
#include "platform/console.h"
#include "platform/errors.h"
#include "support/child_process.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Points this process's standard input at a pipe holding `input` (and, when
// `closeWriter`, at its end), and puts the real one back afterwards.
class StandardInputFixture : public testing::Test {
protected:
    void Feed(const std::string& input, bool closeWriter = true)
    {
        // The 64 KiB buffer lets the write below finish before anything reads, all on one thread;
        // longer input could block it.
        ASSERT_TRUE(CreatePipe(&read_, &write_, nullptr, 1 << 16));
        DWORD written = 0;
        // A zero-byte write to a pipe can complete a read with no data, so empty input writes
        // nothing.
        if (!input.empty()) WriteFile(write_, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        if (closeWriter) {
            CloseHandle(write_);
            write_ = nullptr;
        }
        SetStdHandle(STD_INPUT_HANDLE, read_);
    }

    std::string Remaining() const { return test_support::ReadAvailable(read_); }

    void TearDown() override
    {
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        if (read_) CloseHandle(read_);
        if (write_) CloseHandle(write_);
    }

    // Saved when the fixture is constructed, before a test body replaces the handle.
    HANDLE saved_ = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

struct InputCase {
    const char* input;
    const char* remaining;
};

class ReadLineTest : public StandardInputFixture, public testing::WithParamInterface<InputCase> {};

TEST_P(ReadLineTest, ConsumesOneLineAndNoMore)
{
    // The writer stays open, so reading past the line would wait for data instead of meeting end
    // of input.
    Feed(GetParam().input, false);
    platform::ReadLine();
    EXPECT_EQ(Remaining(), GetParam().remaining);
}

// 0x1A ends a line by itself: "ab\x1A" "cd\r\n" leaves "cd\r\n". The literal is split there
// because the hex escape would otherwise take in c and d.
INSTANTIATE_TEST_SUITE_P(Table, ReadLineTest, testing::Values(
    InputCase{"\r\n", ""},
    InputCase{"\n", ""},
    InputCase{"yes\r\nsecond\r\n", "second\r\n"},
    InputCase{"ab\x1A" "cd\r\n", "cd\r\n"},
    InputCase{"\x1A\n", "\n"}),
    test_support::CaseNumber());

TEST_F(StandardInputFixture, ReturnsAtEndOfInput)
{
    Feed("");
    EXPECT_NO_THROW(platform::ReadLine());
}

// At its end a file read succeeds with zero bytes, whereas a pipe with its writer closed fails
// with a broken-pipe error.
TEST_F(StandardInputFixture, ReturnsAtTheEndOfAnEmptyFile)
{
    char directory[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    GetTempFileNameA(directory, "in", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_INPUT_HANDLE, file);
    EXPECT_NO_THROW(platform::ReadLine());
    CloseHandle(file);
}

TEST_F(StandardInputFixture, ReturnsAtEndOfInputWithoutLineFeed)
{
    Feed("no line feed");
    EXPECT_NO_THROW(platform::ReadLine());
}

TEST_F(StandardInputFixture, MissingStandardInputRaisesCode104)
{
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    try {
        platform::ReadLine();
        FAIL() << "reading without standard input must fail";
    } catch (const platform::EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode(), 104u);
        EXPECT_EQ(failure.Message(), "I/O error 104");
    }
}

}  // namespace
