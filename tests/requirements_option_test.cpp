// /requirements FILE through pysetup.exe under Wine: the batch's bytes and
// the arguments the stand-ins really received, the files refused before
// anything is read or changed, and the file read once.
#include "app/setup_script.h"
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// A course's file: a BOM, CR LF, comments of their own and after a
// requirement, extras, several clauses, a wildcard, blanks around them.
const char kCourseFile[] =
    "\xEF\xBB\xBF# 数据分析课程\r\n"
    "\r\n"
    "pandas>=2.0,<3   # 表格\r\n"
    "  matplotlib ~= 3.8\r\n"
    "jupyter\r\n"
    "requests[socks]==2.31.*\r\n";

// What line 3 installs from it, as the batch writes it, and as the
// stand-in records the arguments it received.
const char kCourseInstall[] = "\"pandas>=2.0,<3\" \"matplotlib ~= 3.8\" \"jupyter\" \"requests[socks]==2.31.*\"";
const char kCourseReceived[] = "pandas>=2.0,<3 \"matplotlib ~= 3.8\" jupyter requests[socks]==2.31.*";

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A run with a file of requirements; "{work}" is the test's directory.
struct FileRunCase {
    const char* label;
    const char* arguments;  // besides /requirements {work}\course.txt
    const char* firstLine;  // line 1 of the batch
    const char* folder;     // as the batch's lines 2 and 3 end: ` --no-index --find-links "<DIR>"`; "" for none
    const char* received;   // that ending as the stand-ins record it
};

class RequirementsRunTest : public PysetupRunTest, public testing::WithParamInterface<FileRunCase> {};

TEST_P(RequirementsRunTest, InstallsTheFilesRequirementsTogetherInOneLine)
{
    const FileRunCase& c = GetParam();
    fs::create_directory(work_ + "\\my wheels");
    WriteFile(work_ + "\\course.txt", kCourseFile);
    RegisterInstall(Wide(install_));
    const auto fill = [&](const char* text) { return Replace(std::string(text), std::string("{work}"), work_); };
    ChildOptions options = Options();
    options.arguments = fill(c.arguments) + " /requirements " + work_ + "\\course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    // The stand-in pip installed every requirement: the check's lines are
    // the file's, in its order.
    EXPECT_NE(run.out.find(Lines({"等待命令执行完成后继续", "已安装: pandas 2.0", "已安装: matplotlib 3.8",
                                  "已安装: jupyter 2.11.0", "已安装: requests 2.31.0"})),
              std::string::npos)
        << c.label << "\n" << Utf8FromGbk(run.out);
    const std::string folder = fill(c.folder);
    const std::string firstLine = fill(c.firstLine);
    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"),
              firstLine + "\r\n" + "python.exe -m pip install --upgrade pip" + folder + "\r\n" + "pip install " +
                  kCourseInstall + folder + "\r\n\r\n")
        << c.label;
    const std::string pip = install_ + "\\Scripts\\pip.exe";
    const std::string received = fill(c.received);
    const std::vector<Call> expected = {
        {pip, firstLine.substr(firstLine.find(' ') + 1), install_, "1"},
        {install_ + "\\python.exe", "-m pip install --upgrade pip" + received, install_, "1"},
        {pip, std::string("install ") + kCourseReceived + received, install_, "1"},
    };
    EXPECT_EQ(Calls(), expected) << c.label;
}

const std::string kConfigure = std::string("pip config set global.index-url ") + PackageIndexUrl;

INSTANTIATE_TEST_SUITE_P(Table, RequirementsRunTest, testing::Values(
    FileRunCase{"the file alone", "", kConfigure.c_str(), "", ""},
    FileRunCase{"from a folder", "/find-links \"{work}\\my wheels\"", kConfigure.c_str(),
                " --no-index --find-links \"{work}\\my wheels\"", " --no-index --find-links \"{work}\\my wheels\""},
    FileRunCase{"another index, all users, unattended",
                "/quiet --allusers /index-url https://nexus.example.com/repository/pypi/simple",
                "pip config --global set global.index-url https://nexus.example.com/repository/pypi/simple", "", ""}),
    CaseNumber());

// A file that is refused ends the run before anything is read or changed,
// the log not even opened; "{work}" is the test's directory, "{file}" the
// file the row writes there.
struct RefusedFileCase {
    std::string bytes;   // the file's bytes
    const char* reason;  // as the line names it (UTF-8)
    const char* arguments = "";  // before /requirements
};

class RefusedFileTest : public PysetupRunTest, public testing::WithParamInterface<RefusedFileCase> {};

// The message the system has for a Windows error code, as FormatMessage
// gives it without its line end.
std::string SystemText(DWORD code)
{
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

TEST_P(RefusedFileTest, EndsTheRunAtOnceWithTheLineAndTheReason)
{
    const RefusedFileCase& c = GetParam();
    RegisterInstall(Wide(install_));
    fs::create_directory(work_ + "\\wheels");
    const std::string file = work_ + "\\course.txt";
    WriteFile(file, c.bytes);
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    options.arguments = "/log " + work_ + "\\run.log " +
                        Replace(std::string(c.arguments), std::string("{work}"), work_) + " /requirements " + file;

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    const std::string label = c.bytes.substr(0, 80);
    EXPECT_EQ(run.exitCode, 87u) << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(run.err, Gbk("软件包清单无效: ") + file + Gbk(std::string("（") + c.reason + "）\r\n")) << label;
    EXPECT_EQ(MachinePath().data, before.data) << label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << label;
    EXPECT_TRUE(Calls().empty()) << label;
    EXPECT_FALSE(fs::exists(work_ + "\\run.log")) << label;
    EXPECT_EQ(ReadFileBytes(file), c.bytes) << label;
}

// A requirement of one name of `length` characters: line 3 is then
// `pip install "<name>"`, 14 characters more.
std::string OneLongName(size_t length)
{
    return std::string(length, 'a') + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedFileTest, testing::Values(
    RefusedFileCase{"", "没有任何软件包"},
    RefusedFileCase{"\xEF\xBB\xBF# 只有注释\r\n\r\n   # 另一行\r\n", "没有任何软件包"},
    RefusedFileCase{"scrapy\r\n# caf\xE9\r\n", "不是 UTF-8 文本"},
    RefusedFileCase{"scrapy\r\n" + std::string(64 * 1024 - 8 + 1, '#'), "大于 64 KiB"},
    RefusedFileCase{"scrapy\r\n-r other.txt\r\n", "第 2 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"-c constraints.txt\n", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"-e .\n", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"-i https://pypi.example/simple/\n", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"--index-url https://pypi.example/simple/\n",
                    "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"--extra-index-url https://pypi.example/simple/\n",
                    "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"-f C:\\wheels\n", "第 1 行: 不能使用 pip 的选项（软件包来源由命令行决定）"},
    RefusedFileCase{"scrapy @ https://example.com/scrapy-2.11.0-py2.py3-none-any.whl\n",
                    "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"https://example.com/scrapy.whl\n", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"pywin32; sys_platform == \"win32\"\n", "第 1 行: 不能使用环境标记（;）"},
    RefusedFileCase{"django>=4.2,!=4.2.1\n", "第 1 行: 不支持 != 和 === 条件"},
    RefusedFileCase{"django===4.2\n", "第 1 行: 不支持 != 和 === 条件"},
    RefusedFileCase{"django>=4.2,\\\r\n  <5\r\n", "第 1 行: 不能用 \\ 续行"},
    RefusedFileCase{"scrapy%PATH%\n", "第 1 行: 含有不允许的字符 %"},
    RefusedFileCase{"scrapy!\n", "第 1 行: 含有不允许的字符 !"},
    RefusedFileCase{"scrapy^\n", "第 1 行: 含有不允许的字符 ^"},
    RefusedFileCase{"scrapy&calc\n", "第 1 行: 含有不允许的字符 &"},
    RefusedFileCase{"scrapy|calc\n", "第 1 行: 含有不允许的字符 |"},
    RefusedFileCase{"scrapy\"\n", "第 1 行: 含有不允许的字符 \""},
    RefusedFileCase{"scrapy\r\nlxml\r\n爬虫\r\n", "第 3 行: 含有非 ASCII 字符"},
    RefusedFileCase{"Scrapy\r\nlxml\r\nscrapy>=2.11\r\n", "第 3 行: 与前面的项目重复: Scrapy"},
    RefusedFileCase{"zope.interface\nzope_interface==6.0\n", "第 2 行: 与前面的项目重复: zope.interface"},
    RefusedFileCase{"scrapy==two\n", "第 1 行: 版本号无效: two"},
    // Line 3 past what cmd reads as one line; the folder's addition counts.
    RefusedFileCase{OneLongName(kLongestBatchLine - 14 + 1), "清单过长"},
    RefusedFileCase{OneLongName(kLongestBatchLine - 14), "清单过长", "/find-links {work}\\wheels"}),
    CaseNumber());

// The file's own faults that are no bytes of it: what the system says.
TEST_F(PysetupRunTest, RequirementsFileThatCannotBeReadIsRefusedWithTheSystemsMessage)
{
    RegisterInstall(Wide(install_));
    fs::create_directory(work_ + "\\a folder");
    struct Case {
        std::string file;
        DWORD code;
    };
    for (const Case& c : {Case{work_ + "\\no-such.txt", ERROR_FILE_NOT_FOUND},
                          Case{work_ + "\\no-such-folder\\course.txt", ERROR_PATH_NOT_FOUND},
                          Case{work_ + "\\a folder", ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(c.file);
        const RawValue before = MachinePath();
        ChildOptions options = Options();
        options.arguments = "/log " + work_ + "\\run.log /requirements \"" + c.file + "\"";

        const ChildRun run = RunChild(options);

        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Gbk("软件包清单无效: ") + c.file + Gbk("（") + SystemText(c.code) + Gbk("）\r\n"));
        EXPECT_EQ(MachinePath().data, before.data);
        EXPECT_TRUE(NamesIn(temp_).empty());
        EXPECT_TRUE(Calls().empty());
        EXPECT_FALSE(fs::exists(work_ + "\\run.log"));
    }
}

// cmd reads a line of 8,191 characters whole: such a line 3 is written and
// reaches pip as it is.
TEST_F(PysetupRunTest, RequirementsLineOfTheLongestLengthCmdReadsIsWrittenAndRun)
{
    RegisterInstall(Wide(install_));
    const std::string name(kLongestBatchLine - 14, 'a');
    WriteFile(work_ + "\\course.txt", name + "\r\n");
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    // (The stand-in cannot make a metadata folder of that name, so the
    // run's exit code says nothing here.)
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = LogLines(ReadFileBytes(temp_ + "\\command.cmd"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].size(), kLongestBatchLine);
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].arguments, "install " + name);
}

// The file is read once, before anything is changed: one that changes
// while the run goes on (a share) changes nothing in this run's batch. The
// test's window rewrites it when the first change of Path is broadcast,
// after the file was read and before the batch is written.
TEST_F(PysetupRunTest, RequirementsFileChangedWhileTheRunGoesOnChangesNothingInTheBatch)
{
    RegisterInstall(Wide(install_));
    const std::string file = work_ + "\\course.txt";
    WriteFile(file, kCourseFile);
    int rewrites = 0;
    BroadcastListener listener([&] {
        if (rewrites++ == 0) WriteFile(file, "django>=5\r\n");
    });
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements " + file;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(listener.EnvironmentChanges(), 2);
    EXPECT_EQ(ReadFileBytes(file), "django>=5\r\n");
    // The check after the batch, too, is the file's as it was read.
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find(Lines({"等待命令执行完成后继续", "已安装: pandas 2.0", "已安装: matplotlib 3.8",
                                  "已安装: jupyter 2.11.0", "已安装: requests 2.31.0"})),
              std::string::npos)
        << Utf8FromGbk(run.out);
    EXPECT_EQ(run.out.find("django"), std::string::npos);
    EXPECT_EQ(LogLines(ReadFileBytes(temp_ + "\\command.cmd"))[2], std::string("pip install ") + kCourseInstall);
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].arguments, std::string("install ") + kCourseReceived);
}

// The check after the batch and /check look for the file's requirements,
// in its order: present, in a version that meets every clause.
class RequirementsCheckTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        RegisterInstall(Wide(install_));
        WriteFile(work_ + "\\course.txt",
                  "numpy==1.26.*\r\nDjango>=4.2,<5   # every clause is checked\r\n"
                  "pandas==2.1.0\r\nscipy\r\nzope.interface==6.0\r\n");
        Install("numpy-1.26.4.dist-info", "numpy", "1.26.4");
        Install("django-3.2.dist-info", "Django", "3.2");
        Install("pandas-2.0.3.dist-info", "pandas", "2.0.3");
        Install("zope_interface-6.0.0.dist-info", "zope_interface", "6.0.0");
    }

    void Install(const std::string& entry, const std::string& name, const std::string& version) const
    {
        WriteFileMaking(install_ + "\\Lib\\site-packages", entry + "\\METADATA",
                        "Metadata-Version: 2.1\r\nName: " + name + "\r\nVersion: " + version + "\r\n\r\n");
    }
};

const std::vector<std::string> kCourseVerdicts = {
    "已安装: numpy 1.26.4",
    "版本不符: Django 3.2（要求 >=4.2,<5）",
    "版本不符: pandas 2.0.3（要求 2.1.0）",
    "未安装: scipy",
    "已安装: zope_interface 6.0.0",
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += Gbk(line) + "\r\n";
    return bytes;
}

// pip's install fails and writes nothing (as when no wheel fits): what
// was there before is what the check finds.
TEST_F(RequirementsCheckTest, AfterTheBatchFollowsTheFilesRequirements)
{
    ChildOptions options = Options();
    options.arguments = "/requirements course.txt";
    options.setEnv["PYSETUP_STANDIN_FAIL_INSTALL"] = "scipy";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行...",
                              "等待命令执行完成后继续", "批处理未成功完成，退出代码: 1"}) +
                           Joined(kCourseVerdicts) + Lines({kPrompt}))
        << Utf8FromGbk(run.out);
}

TEST_F(RequirementsCheckTest, CheckSaysWhetherTheMachineHasTheCoursesPackages)
{
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
             StringValue(kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts", REG_EXPAND_SZ));
    const std::string inPath = "已在PATH中: ";
    ChildOptions options = Options();
    // A check writes no batch: a folder that a run would refuse is no reason to refuse it.
    options.arguments = "/check /quiet /find-links no-such-folder /requirements course.txt";

    const ChildRun lacking = RunChild(options);

    EXPECT_EQ(lacking.exitCode, 2u);
    EXPECT_EQ(lacking.err, "");
    EXPECT_EQ(lacking.out, Lines({"Python 安装目录: " + install_, inPath + install_, inPath + install_ + "\\Scripts"}) +
                               Joined(kCourseVerdicts))
        << Utf8FromGbk(lacking.out);

    Install("pandas-2.1.0.dist-info", "pandas", "2.1.0");
    fs::remove_all(install_ + "\\Lib\\site-packages\\pandas-2.0.3.dist-info");
    Install("Django-4.2.7.dist-info", "Django", "4.2.7");
    fs::remove_all(install_ + "\\Lib\\site-packages\\django-3.2.dist-info");
    Install("SciPy-1.11.4.dist-info", "SciPy", "1.11.4");

    const ChildRun ready = RunChild(options);

    EXPECT_EQ(ready.exitCode, 0u);
    EXPECT_EQ(ready.out, Lines({"Python 安装目录: " + install_, inPath + install_, inPath + install_ + "\\Scripts",
                                "已安装: numpy 1.26.4", "已安装: Django 4.2.7", "已安装: pandas 2.1.0",
                                "已安装: SciPy 1.11.4", "已安装: zope_interface 6.0.0"}))
        << Utf8FromGbk(ready.out);
    EXPECT_TRUE(NamesIn(temp_).empty());
    EXPECT_TRUE(Calls().empty());
}

// /check refuses a file as a run does, before the log is opened.
TEST_F(RequirementsCheckTest, CheckRefusesAFileThatARunRefuses)
{
    WriteFile(work_ + "\\course.txt", "numpy\r\n-r more.txt\r\n");
    ChildOptions options = Options();
    options.arguments = "/check /log run.log /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Lines({"软件包清单无效: course.txt（第 2 行: 不能使用 pip 的选项（软件包来源由命令行决定））"}));
    EXPECT_FALSE(fs::exists(work_ + "\\run.log"));
}

}  // namespace
