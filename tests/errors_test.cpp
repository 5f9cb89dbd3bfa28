#include "platform/errors.h"
#include "platform/failure_report.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

namespace {

struct MessageCase {
    DWORD code;
    const char* message;
};

class InOutErrorMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(InOutErrorMessageTest, NamesTheCode)
{
    const platform::EInOutError failure(GetParam().code);
    EXPECT_EQ(failure.Message(), GetParam().message);
    EXPECT_EQ(failure.ErrorCode(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, InOutErrorMessageTest, testing::Values(
    MessageCase{2, "File not found"},
    MessageCase{3, "Invalid filename"},
    MessageCase{4, "Too many open files"},
    MessageCase{5, "File access denied"},
    MessageCase{100, "Read beyond end of file"},
    MessageCase{101, "Disk full"},
    MessageCase{106, "Invalid numeric input"},
    MessageCase{104, "I/O error 104"},
    MessageCase{105, "I/O error 105"},
    MessageCase{32, "I/O error 32"},
    MessageCase{0, "I/O error 0"}),
    test_support::CaseNumber());

TEST(RaiseTest, EachHelperRaisesItsClassWithItsText)
{
    try {
        platform::RaiseRegistryError("Invalid data type for '%s'", "Path");
    } catch (const platform::Exception& failure) {
        EXPECT_STREQ(failure.ClassName(), "ERegistryException");
        EXPECT_EQ(failure.Message(), "Invalid data type for 'Path'");
    }
    try {
        platform::RaiseInOutError(5);
    } catch (const platform::Exception& failure) {
        EXPECT_STREQ(failure.ClassName(), "EInOutError");
        EXPECT_EQ(failure.Message(), "File access denied");
    }
    try {
        platform::RaiseFailure("plain");
    } catch (const platform::Exception& failure) {
        EXPECT_STREQ(failure.ClassName(), "Exception");
        EXPECT_EQ(failure.Message(), "plain");
    }
}

// The address of the raise lies in this test program, within its image.
TEST(FailureReportTest, NamesClassModuleAddressAndMessage)
{
    try {
        platform::RaiseInOutError(2);
    } catch (const platform::Exception& failure) {
        const std::string report =
            platform::FormatFailureReport(failure.ClassName(), failure.Message(), failure.RaisedAt());
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(report, parts,
            std::regex("Exception EInOutError in module unit_tests\\.exe at ([0-9A-F]{8})\\.\r\n"
                       "File not found\\.\r\n\r\n")))
            << report;
        const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
        EXPECT_EQ(std::stoul(parts[1].str(), nullptr, 16),
                  reinterpret_cast<uintptr_t>(failure.RaisedAt()) - base);
        EXPECT_GT(std::stoul(parts[1].str(), nullptr, 16), 0u);
    }
}

struct StopCase {
    const char* message;
    const char* secondLine;
};

class FailureReportStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(FailureReportStopTest, EndsTheMessageWithOneFullStop)
{
    const std::string report = platform::FormatFailureReport("Exception", GetParam().message, nullptr);
    const size_t firstLineEnd = report.find("\r\n");
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_EQ(report.substr(firstLineEnd + 2), std::string(GetParam().secondLine) + "\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, FailureReportStopTest, testing::Values(
    StopCase{"Disk full", "Disk full."},
    StopCase{"Already ends.", "Already ends."},
    StopCase{"", ""}),
    test_support::CaseNumber());

}  // namespace
