#include "app/batch_output.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* label;
    std::vector<std::string> pieces;  // as they arrive
    std::vector<std::string> lines;   // complete lines, in order
    std::optional<std::string> last;  // what Finish gives
};

class OutputLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(OutputLinesTest, GivesTheLinesAsTheyAreRelayed)
{
    const SplitCase& c = GetParam();
    TOutputLines splitter;
    std::vector<std::string> lines;
    for (const std::string& piece : c.pieces)
        for (std::string& line : splitter.Add(piece)) lines.push_back(std::move(line));
    EXPECT_EQ(lines, c.lines) << c.label;
    EXPECT_EQ(splitter.Finish(), c.last) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, OutputLinesTest, testing::Values(
    SplitCase{"LF ends a line", {"one\ntwo\n"}, {"one", "two"}, std::nullopt},
    SplitCase{"the CR before the LF is dropped", {"one\r\ntwo\r\n"}, {"one", "two"}, std::nullopt},
    SplitCase{"all CRs before the LF are", {"one\r\r\n"}, {"one"}, std::nullopt},
    SplitCase{"a progress display keeps its last state", {"10%\r50%\r100%\r\n"}, {"100%"}, std::nullopt},
    SplitCase{"empty lines are left out, also when only CRs", {"\r\n\none\n\r\r\n\n"}, {"one"}, std::nullopt},
    SplitCase{"spaces are text", {"  \n"}, {"  "}, std::nullopt},
    SplitCase{"a line in pieces", {"o", "n", "e\r", "\ntw", "o\n"}, {"one", "two"}, std::nullopt},
    SplitCase{"the LF at the start of a piece", {"one", "\ntwo", "\n"}, {"one", "two"}, std::nullopt},
    SplitCase{"a CR in one piece, the rest of the line in the next", {"10%\r", "50%\n"}, {"50%"}, std::nullopt},
    SplitCase{"the last line without a line end", {"one\nlast"}, {"one"}, "last"},
    SplitCase{"the same, a progress display", {"a\n10%\r50%", "\r100%"}, {"a"}, "100%"},
    SplitCase{"a last line of CRs gives nothing", {"one\n\r\r"}, {"one"}, std::nullopt},
    SplitCase{"a last CR is dropped as before an LF", {"last\r"}, {}, "last"},
    SplitCase{"no output", {}, {}, std::nullopt},
    SplitCase{"bytes of every value pass", {std::string("\x00\xFF\x1A", 3) + "\n"}, {std::string("\x00\xFF\x1A", 3)},
              std::nullopt}),
    test_support::CaseNumber());

TEST(OutputLinesTest, LineOfAnyLengthComesWholeInPiecesOfAnySize)
{
    std::string line;
    for (int i = 0; i < 100000; ++i) line += static_cast<char>('a' + i % 26);
    const std::string bytes = line + "\r\nnext\n";
    TOutputLines splitter;
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += 4093)
        for (std::string& each : splitter.Add(bytes.substr(at, 4093))) lines.push_back(std::move(each));
    EXPECT_EQ(lines, (std::vector<std::string>{line, "next"}));
    EXPECT_EQ(splitter.Finish(), std::nullopt);
}

struct DecodeCase {
    const char* label;
    std::string bytes;
    unsigned codePage;
    std::wstring text;
};

class DecodeOutputLineTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOutputLineTest, ReadsUtf8AsUtf8AndAnythingElseInTheCodePage)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeOutputLine(c.bytes, c.codePage), c.text) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeOutputLineTest, testing::Values(
    DecodeCase{"ASCII", "pip 23.0", 936, L"pip 23.0"},
    DecodeCase{"UTF-8, whatever the code page", "\xE0\xB8\x81 \xE4\xB8\xAD", 1252, L"\u0E01 \u4E2D"},
    DecodeCase{"UTF-8 beyond the BMP", "\xF0\x9F\x98\x80", 936, L"\U0001F600"},
    DecodeCase{"GBK under 936", "\xD6\xD0\xCE\xC4", 936, L"\u4E2D\u6587"},
    DecodeCase{"the same bytes under 1252: the code page given, not the system's", "\xD6\xD0\xCE\xC4", 1252,
               L"\u00D6\u00D0\u00CE\u00C4"},
    DecodeCase{"UTF-8 with one byte that breaks it", "\xE4\xB8\xAD\xFF", 1252, L"\u00E4\u00B8\u00AD\u00FF"}),
    test_support::CaseNumber());

}  // namespace
