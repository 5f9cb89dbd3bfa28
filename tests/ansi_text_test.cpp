#include "platform/ansi_text.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct BackslashCase {
    const char* text;
    bool endsWithBackslash;
};

class EndsWithBackslashTest : public testing::TestWithParam<BackslashCase> {};

TEST_P(EndsWithBackslashTest, JudgesCharactersNotBytes)
{
    // The double-byte rule needs a double-byte code page; the test run
    // starts Wine with a Chinese locale for this.
    ASSERT_EQ(platform::ThreadAnsiCodePage(), 936u);
    EXPECT_EQ(platform::EndsWithBackslash(GetParam().text), GetParam().endsWithBackslash);
}

INSTANTIATE_TEST_SUITE_P(CodePage936, EndsWithBackslashTest, testing::Values(
    BackslashCase{"", false},
    BackslashCase{"\\", true},
    BackslashCase{"C:\\Python39\\", true},
    BackslashCase{"C:\\Python39\\\\", true},
    BackslashCase{"C:\\Python39", false},
    // 0x81 0x5C is one character (U+4E57); its second byte is no backslash.
    BackslashCase{"C:\\\x81\x5C", false},
    BackslashCase{"\x81\x5C", false},
    BackslashCase{"C:\\\x81\x5C\\", true},
    // A lone lead byte at the end is a character of its own.
    BackslashCase{"C:\\\x81", false},
    // A lead byte after a complete double-byte character starts a new one.
    BackslashCase{"\xB1\xED\x81\x5C", false},
    BackslashCase{"\xB1\xED\\", true}),
    test_support::CaseNumber());

TEST(AnsiToWideTest, UsesTheAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 936u);
    EXPECT_EQ(platform::AnsiToWide("\xC5\xE4\xD6\xC3"), L"\u914D\u7F6E");
    EXPECT_EQ(platform::AnsiToWide(""), L"");
}

}  // namespace
