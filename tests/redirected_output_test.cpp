// pysetup.exe with its standard output a pipe, as under a remote console or
// a wrapper script: what it has written reaches the reader before every
// wait, and a last write that fails makes the run a failure.
#include "support/case_names.h"
#include "support/run_fixture.h"
#include "support/script_output.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace test_support;

const std::regex kOutputFailure("Exception EInOutError in module pysetup\\.exe at [0-9A-F]{8}\\.\r\n"
                                "I/O error \\d+\\.\r\n\r\n");

struct ReaderGoneCase {
    const char* label;
    const char* arguments;  // "{log}" for the log file
    bool withLog;
    DWORD exitCode;
    size_t calls;  // of the batch's programs
    bool registered = false;  // an installation to run the batch with
};

class ReaderGoneTest : public PysetupRunTest, public testing::WithParamInterface<ReaderGoneCase> {};

// Every line but the usage fits in the buffer and goes out only at its
// last flush (or, in a run with a batch, before the batch is waited for):
// that write is the first to fail.
TEST_P(ReaderGoneTest, EndsWithExitCode1AndSaysSoOnStandardErrorAndInTheLog)
{
    const ReaderGoneCase& c = GetParam();
    const std::string runLog = work_ + "\\run.log";
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{log}"), "\"" + runLog + "\"");
    options.outputReaderGone = true;
    // Relative, so that its lines, too, fit the buffer until the batch starts.
    if (c.registered) {
        InstallStandIns(work_ + "\\Py");
        RegisterInstall(L"Py");
    }

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(Calls().size(), c.calls) << c.label;
    if (c.exitCode == 87) {
        EXPECT_NE(run.err, "") << c.label;
        return;
    }
    EXPECT_TRUE(std::regex_match(run.err, kOutputFailure)) << c.label << ": " << run.err;
    if (!c.withLog) return;
    const std::vector<std::string> lines = LogLines(ReadFileBytes(runLog));
    ASSERT_FALSE(lines.empty()) << c.label;
    EXPECT_EQ(lines.back(), "退出代码: 1") << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderGoneTest, testing::Values(
    ReaderGoneCase{"/version", "/version", false, 1, 0},
    ReaderGoneCase{"/help: longer than the buffer", "/help", false, 1, 0},
    ReaderGoneCase{"/list", "/list /log {log}", true, 1, 0},
    ReaderGoneCase{"a whole unattended run: the batch runs to its end all the same", "/quiet /log {log}", true, 1,
                   7, true},
    ReaderGoneCase{"a dry run", "/whatif /quiet /log {log}", true, 1, 0},
    ReaderGoneCase{"/remove", "/remove C:\\Nowhere /quiet /log {log}", true, 1, 0},
    ReaderGoneCase{"a bad command line writes nothing to standard output", "/nosuch", false, 87, 0}),
    CaseNumber());

TEST_F(PysetupRunTest, ThePromptArrivesBeforeTheProgramWaitsForItsAnswer)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    // Enter only once the prompt is there; standard input stays open, so a
    // prompt that never comes leaves the program waiting until the time-out.
    options.input.clear();
    options.answerAfter = Lines({kPrompt});
    options.answer = "\r\n";
    options.timeoutMs = 30000;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行...",
                              "等待命令执行完成后继续", kSetInstalledLines, kPrompt}));
}

// A program of the batch is kept busy; what the reader has by then.
struct WaitCase {
    const char* label;
    const char* arguments;
    const char* delayVariable;  // the stand-in that waits
    bool relayedUpToShow;       // the relayed lines up to pip show's own arrived as well
    size_t calls;               // of the batch's programs, done by then
};

class WhileTheBatchRunsTest : public PysetupRunTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WhileTheBatchRunsTest, TheReaderHasEveryLineWrittenSoFar)
{
    const WaitCase& c = GetParam();
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = c.arguments;
    // The stand-in shell runs the batch (both ways of running it go
    // through COMSPEC under Wine) and records its start.
    options.setEnv["COMSPEC"] = ProgramDirectory() + "\\standin\\shell.exe";
    options.setEnv["PYSETUP_SHELL_LOG"] = shellLog_;
    options.setEnv[c.delayVariable] = "5000";
    std::string expected = Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行..."});
    if (c.relayedUpToShow) expected += Relayed(ScriptOutputLines(install_));
    std::string arrived;
    size_t callsThen = 0;
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // Held back, the lines would come only after the delay, with more
        // behind them: then they never read as these alone.
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (outputSoFar() != expected && GetTickCount64() < deadline) Sleep(20);
        callsThen = Calls().size();
        arrived = outputSoFar();
    };

    const ChildRun run = RunChild(options);

    EXPECT_EQ(arrived, expected) << c.label;
    EXPECT_EQ(callsThen, c.calls) << c.label << ": the lines came only after the wait";
    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(Calls().size(), 7u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, WhileTheBatchRunsTest, testing::Values(
    WaitCase{"a batch in its own window, before it starts its first command", "", "PYSETUP_SHELL_DELAY_MS", false,
             0},
    WaitCase{"an unattended batch, before it prints anything", "/quiet", "PYSETUP_SHELL_DELAY_MS", false, 0},
    WaitCase{"an unattended batch whose pip show has printed its line and is still busy", "/quiet",
             "PYSETUP_STANDIN_DELAY_MS", true, 6}),
    CaseNumber());

}  // namespace
