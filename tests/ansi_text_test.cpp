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

struct Utf8Case {
    const char* label;
    std::string bytes;
    bool utf8;
};

class IsUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8Test, AcceptsOnlyWellFormedUtf8)
{
    EXPECT_EQ(platform::IsUtf8(GetParam().bytes), GetParam().utf8) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Table, IsUtf8Test, testing::Values(
    Utf8Case{"nothing", "", true},
    Utf8Case{"ASCII", "Successfully installed pip-23.0", true},
    Utf8Case{"two, three and four bytes", "\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", true},
    Utf8Case{"the highest character", "\xF4\x8F\xBF\xBF", true},
    Utf8Case{"GBK", "\xD6\xD0\xCE\xC4", false},
    Utf8Case{"a continuation byte alone", "a\x80", false},
    Utf8Case{"a sequence cut short at the end", "\xE4\xB8", false},
    Utf8Case{"a sequence cut short by ASCII", "\xE4\xB8" "a", false},
    Utf8Case{"overlong, two bytes", "\xC0\xAF", false},
    Utf8Case{"overlong, three bytes", "\xE0\x80\xAF", false},
    Utf8Case{"overlong, four bytes", "\xF0\x80\x80\xAF", false},
    Utf8Case{"a surrogate", "\xED\xA0\x80", false},
    Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", false},
    Utf8Case{"a byte never in UTF-8", "\xFE", false}),
    test_support::CaseNumber());

TEST(WideToCodePageTest, GivesAQuestionMarkForWhatTheCodePageLacks)
{
    // Thai is not in 936; neither is the capital A with grave, for which a
    // best fit would give a plain A.
    EXPECT_EQ(platform::WideToCodePage(L"a\u0E01\u4E2D\u00C0", 936), "a?\xD6\xD0?");
    EXPECT_EQ(platform::WideToCodePage(L"", 936), "");
}

TEST(WideToUtf8Test, KeepsEveryCharacter)
{
    EXPECT_EQ(platform::WideToUtf8(L"a\u0E01\u4E2D\U0001F600"), "a\xE0\xB8\x81\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

}  // namespace
