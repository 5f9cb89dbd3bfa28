// An unattended run (/quiet, /log or both): the batch runs without a window
// of its own, and what it prints becomes part of the run's standard output
// and log, each line after two spaces.
#include "platform/environment.h"
#include "support/case_names.h"
#include "support/run_fixture.h"
#include "support/script_output.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// What "pip show" prints after its own line in these tests, and the lines
// that become of it, on the console (UTF-8 here, GBK there) and in the log.
// Thai has no form in code page 936; an emoji, two UTF-16 units, has none
// either and becomes one ? for each unit.
const std::string kLongLine(100000, 'x');
const std::string kPrinted = "UTF-8 \xE0\xB8\x81 \xF0\x9F\x98\x80 kept\n" +
                             Gbk("GBK 中文\r\n") +  // not UTF-8: read from the console's code page
                             "\r\n\n" + kLongLine + "\r\n" +
                             "Progress 10%\rProgress 50%\rProgress 100%\r\n" +
                             "Downloading 10%\rDownloading 50%\rDownloading 100%";
const std::vector<std::string> kPrintedOnConsole = {"UTF-8 ? ?? kept", "GBK 中文", kLongLine, "Progress 100%",
                                                    "Downloading 100%"};
const std::vector<std::string> kPrintedInLog = {"UTF-8 \xE0\xB8\x81 \xF0\x9F\x98\x80 kept", "GBK 中文", kLongLine, "Progress 100%",
                                                "Downloading 100%"};

class UnattendedRunTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        runLog_ = work_ + "\\run.log";
        seen_ = work_ + "\\seen.log";
    }

    std::vector<std::string> ScriptLines() const { return ScriptOutputLines(install_); }

    // The log's lines after its first (the time and version).
    std::vector<std::string> RunLogLines() const
    {
        std::vector<std::string> lines = LogLines(ReadFileBytes(runLog_));
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    // What each of the batch's programs was started with, as the stand-ins
    // record it: arguments, PYTHONIOENCODING, standard input, console window.
    std::vector<std::vector<std::string>> Seen() const
    {
        std::vector<std::vector<std::string>> seen;
        for (const std::string& line : LogLines(ReadFileBytes(seen_))) {
            std::vector<std::string> fields = Fields(line, 5);
            fields.erase(fields.begin());
            seen.push_back(fields);
        }
        return seen;
    }

    std::string runLog_;
    std::string seen_;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RelayCase {
    const char* label;
    const char* arguments;  // "{log}" for the log file
    bool withLog;
    bool prompt;
};

class RelayTest : public UnattendedRunTest, public testing::WithParamInterface<RelayCase> {};

TEST_P(RelayTest, PutsTheBatchsLinesBetweenTheTwoLinesOnTheConsoleAndInTheLog)
{
    const RelayCase& c = GetParam();
    RegisterInstall(Wide(install_));
    std::ofstream(work_ + "\\printed.txt", std::ios::binary) << kPrinted;
    // cmd must get the batch path whole, whatever it holds.
    const std::string temp = work_ + "\\temp dir & (1)";
    fs::create_directories(temp);
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{log}"), "\"" + runLog_ + "\"");
    options.setEnv["TEMP"] = temp;
    options.setEnv["PYSETUP_STANDIN_PRINT"] = work_ + "\\printed.txt";

    const ULONGLONG started = GetTickCount64();
    const ChildRun run = RunChild(options);
    const ULONGLONG took = GetTickCount64() - started;

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    // The pause after the start stays; a slow machine only adds to it.
    EXPECT_GE(took, 1000u) << c.label;
    const std::vector<std::string> before = {"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行..."};
    std::vector<std::string> after = std::vector<std::string>{"等待命令执行完成后继续"} + kSetInstalled;
    if (c.prompt) after.push_back(kPrompt);
    std::string expected;
    for (const std::string& line : before) expected += Lines({line});
    expected += Relayed(ScriptLines() + kPrintedOnConsole);
    for (const std::string& line : after) expected += Lines({line});
    EXPECT_EQ(run.out, expected) << c.label;
    EXPECT_EQ(Calls().size(), 7u) << c.label;

    if (!c.withLog) return;
    EXPECT_EQ(RunLogLines(), before + RelayedInLog(ScriptLines() + kPrintedInLog) + after +
                                 std::vector<std::string>{"退出代码: 0"})
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, RelayTest, testing::Values(
    RelayCase{"/quiet", "/quiet", false, false},
    RelayCase{"/log alone, with the closing prompt", "/log {log}", true, true},
    RelayCase{"both", "--log {log} /QUIET", true, false}),
    CaseNumber());

TEST_F(UnattendedRunTest, TheBatchRunsWithoutAWindowWithUtf8FromPythonAndNoInput)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/quiet";
    const std::string shell = ProgramDirectory() + "\\standin\\shell.exe";
    options.setEnv["COMSPEC"] = shell;
    options.setEnv["PYSETUP_SHELL_LOG"] = shellLog_;
    options.setEnv["PYSETUP_STANDIN_SEEN"] = seen_;
    // Run from a console window, which a batch sharing the tool's console
    // would show up in.
    options.ownConsole = true;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    // COMSPEC, told to run the batch and nothing from AutoRun.
    const std::vector<ShellStart> starts = ShellStarts();
    ASSERT_EQ(starts.size(), 1u) << run.out;
    EXPECT_EQ(starts[0].commandLine, "\"" + shell + "\" /d /c \"\"" + temp_ + "\\command.cmd\"\"");
    EXPECT_FALSE(starts[0].showStateGiven) << "show state " << starts[0].showState;
    const std::vector<std::vector<std::string>> seen = Seen();
    ASSERT_EQ(seen.size(), 7u) << run.out;
    for (const std::vector<std::string>& call : seen)
        EXPECT_EQ(call, (std::vector<std::string>{call[0], "utf-8", "end", "no window"}));
    // Where and how the batch runs stays as it was.
    for (const Call& call : Calls()) {
        EXPECT_EQ(call.directory, install_) << call;
        EXPECT_EQ(call.noCurrentDirectorySearch, "1") << call;
    }
    EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(UnattendedRunTest, WithoutQuietOrLogTheBatchHasItsOwnWindowAndNothingIsRelayed)
{
    RegisterInstall(Wide(install_));
    std::ofstream(work_ + "\\printed.txt", std::ios::binary) << kPrinted;
    ChildOptions options = Options();
    options.setEnv["PYSETUP_STANDIN_PRINT"] = work_ + "\\printed.txt";
    options.setEnv["PYSETUP_STANDIN_SEEN"] = seen_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行...",
                              "等待命令执行完成后继续", kSetInstalledLines, kPrompt}));
    const std::vector<std::vector<std::string>> seen = Seen();
    ASSERT_EQ(seen.size(), 7u);
    for (const std::vector<std::string>& call : seen)
        EXPECT_EQ(call, (std::vector<std::string>{call[0], "-", "console", "window"}));
}

TEST_F(UnattendedRunTest, CmdsOwnMessageIsReadFromTheConsoleCodePage)
{
    RegisterInstall(Wide(install_));
    fs::remove(install_ + "\\Scripts\\pip.exe");
    // No other pip for cmd to find.
    ChildOptions options = Options();
    options.setEnv["PATH"] = InheritedPath();
    options.arguments = "/quiet /log \"" + runLog_ + "\"";

    // The message cmd gives for a command whose program it cannot find,
    // from cmd itself.
    const auto cmdMessage = [this, &options](const std::string& command) {
        ChildOptions probe;
        probe.program = platform::SystemDirectory() + "\\cmd.exe";
        probe.arguments = "/d /c " + command;
        probe.currentDirectory = install_;
        probe.setEnv["PATH"] = options.setEnv["PATH"];
        const std::string err = RunChild(probe).err;
        return err.substr(0, err.find("\r\n"));
    };
    const std::string message = cmdMessage("pip show");
    ASSERT_FALSE(message.empty());
    ASSERT_TRUE(std::any_of(message.begin(), message.end(), [](char c) { return (c & 0x80) != 0; }))
        << "an English message would not show the code page: " << message;

    const ChildRun run = RunChild(options);

    // pip's lines become cmd's, each naming its command.
    const std::string pipAnswer = "[stand-in pip.exe] ";
    std::vector<std::string> relayed;
    for (const std::string& line : ScriptLines()) {
        const bool pip = line.rfind(pipAnswer, 0) == 0;
        relayed.push_back("  " + (pip ? Utf8FromGbk(cmdMessage("pip " + line.substr(pipAnswer.size()))) : line));
    }
    const std::vector<std::string> expected = std::vector<std::string>{"Python 安装目录: " + install_, kAdded, kAdded,
                                                                       "命令正在执行..."} +
                                              relayed +
                                              std::vector<std::string>{"等待命令执行完成后继续",
                                                                       "批处理未成功完成，退出代码: 9009",
                                                                       "未安装: scrapy", "未安装: cryptography",
                                                                       "未安装: pyOpenSSL", "未安装: twisted"};
    std::string console;
    for (const std::string& line : expected) console += Lines({line});
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(RunLogLines(), expected + std::vector<std::string>{"退出代码: 2"});
}

TEST_F(UnattendedRunTest, ProgramLeftRunningByTheBatchDoesNotHoldTheRunUp)
{
    RegisterInstall(Wide(install_));
    const std::string lingerLog = work_ + "\\linger.log";
    ChildOptions options = Options();
    options.arguments = "/quiet";
    // "pip show" leaves a copy of itself running, holding the batch's pipe
    // long after the batch has ended.
    options.setEnv["PYSETUP_STANDIN_LINGER_MS"] = "30000";
    options.setEnv["PYSETUP_STANDIN_LINGER_LOG"] = lingerLog;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    const std::string end = Lines({"等待命令执行完成后继续", kSetInstalledLines});
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
    // Started, and (ended with the run's job) never done waiting.
    EXPECT_EQ(ReadFileBytes(lingerLog), "started\r\n");
}

TEST_F(UnattendedRunTest, StandardOutputThatGoesAwayLeavesTheBatchRunningAndTheLogComplete)
{
    RegisterInstall(Wide(install_));
    std::ofstream(work_ + "\\printed.txt", std::ios::binary) << kPrinted;
    ChildOptions options = Options();
    options.arguments = "/quiet /log \"" + runLog_ + "\"";
    // The reader goes away early in the batch; "pip show" prints its lines
    // well after that.
    options.closeOutputAfter = "[stand-in pip.exe] config";
    options.setEnv["PYSETUP_STANDIN_DELAY_MS"] = "2000";
    options.setEnv["PYSETUP_STANDIN_PRINT"] = work_ + "\\printed.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(std::regex_match(run.err, std::regex("Exception EInOutError in module pysetup\\.exe at [0-9A-F]{8}\\.\r\n"
                                                     "I/O error \\d+\\.\r\n\r\n")))
        << run.err;
    EXPECT_EQ(RunLogLines(), std::vector<std::string>({"Python 安装目录: " + install_, kAdded, kAdded,
                                                       "命令正在执行..."}) +
                                 RelayedInLog(ScriptLines() + kPrintedInLog) + std::vector<std::string>{"退出代码: 1"});
    EXPECT_EQ(Calls().size(), 7u) << "the batch ran to its end";
}

// A line is relayed once it ends: one that never does outgrows the
// program's memory, and the run ends there as out of memory, reported
// and with exit code 1, as any failure that reaches main.
TEST_F(UnattendedRunTest, ABatchLineWithoutEndEndsTheRunAsOutOfMemory)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/quiet /log \"" + runLog_ + "\"";
    options.setEnv["COMSPEC"] = ProgramDirectory() + "\\standin\\shell.exe";
    options.setEnv["PYSETUP_SHELL_ENDLESS_LINE"] = "1";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.err, "Exception EOutOfMemory in module pysetup.exe at 00000000.\r\nOut of memory.\r\n\r\n");
    EXPECT_EQ(RunLogLines(), std::vector<std::string>({"Python 安装目录: " + install_, kAdded, kAdded,
                                                       "命令正在执行...", "退出代码: 1"}));
}

// Which command interpreter runs the batch; "{work}" is the directory the
// tool is started from.
struct InterpreterCase {
    const char* label;
    const char* comspec;  // nullptr: not set
    bool refused;         // no interpreter could be started
};

class InterpreterTest : public UnattendedRunTest, public testing::WithParamInterface<InterpreterCase> {};

TEST_P(InterpreterTest, IsCmdInTheSystemDirectoryUnlessComspecIsAFullPath)
{
    const InterpreterCase& c = GetParam();
    RegisterInstall(Wide(install_));
    // A shell planted beside the tool, which a relative COMSPEC would name.
    fs::copy_file(ProgramDirectory() + "\\standin\\shell.exe", work_ + "\\shell.exe");
    ChildOptions options = Options();
    options.arguments = "/quiet";
    options.setEnv["PYSETUP_SHELL_LOG"] = shellLog_;
    if (c.comspec) {
        options.setEnv["COMSPEC"] = Replace(std::string(c.comspec), std::string("{work}"), work_);
    } else {
        options.unsetEnv = {"COMSPEC"};
    }

    const ChildRun run = RunChild(options);

    EXPECT_TRUE(ShellStarts().empty()) << c.label << ": the planted shell ran";
    if (c.refused) {
        EXPECT_EQ(run.exitCode, 2u) << c.label;
        EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded,
                                  "无法执行批处理文件: " + temp_ + "\\command.cmd"}))
            << c.label;
        EXPECT_TRUE(Calls().empty()) << c.label;
    } else {
        EXPECT_EQ(run.exitCode, 0u) << c.label;
        EXPECT_EQ(Calls().size(), 7u) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InterpreterTest, testing::Values(
    InterpreterCase{"a relative COMSPEC", "shell.exe", false},
    InterpreterCase{"a COMSPEC relative to the current directory of drive C:", "C:shell.exe", false},
    InterpreterCase{"COMSPEC unset", nullptr, false},
    InterpreterCase{"a full COMSPEC is taken as it is, even when nothing is there: the start is refused",
                    "{work}\\no-such-directory\\cmd.exe", true}),
    CaseNumber());

}  // namespace
