// /requirements FILE through pysetup.exe under Wine: the batch's bytes, the
// arguments the stand-ins really received and the copy the stand-in pip
// read while the batch ran, the files refused before anything is read or
// changed, and the files read once.
#include "app/setup_script.h"
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/dos_devices.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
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

// The copy pip reads of it.
const char kCourseCopy[] = "pandas>=2.0,<3\r\nmatplotlib ~= 3.8\r\njupyter\r\nrequests[socks]==2.31.*\r\n";

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The copy's path in line 3 of a batch, `pip install -r "<copy>"<ending>`:
// requirements.txt in a folder of its own right under `temp`, named
// pysetup- and eight hexadecimal digits; "" when the line is not of that form.
std::string CopyPathIn(const std::string& line, const std::string& temp, const std::string& ending)
{
    const std::string start = "pip install -r \"";
    const std::string folder = temp + "\\pysetup-";
    const std::string end = "\\requirements.txt\"" + ending;
    const size_t digits = 8;
    if (line.size() != start.size() + folder.size() + digits + end.size() || line.compare(0, start.size(), start) ||
        line.compare(start.size(), folder.size(), folder) ||
        line.find_first_not_of("0123456789ABCDEF", start.size() + folder.size()) != line.size() - end.size() ||
        line.compare(line.size() - end.size(), end.size(), end))
        return {};
    return line.substr(start.size(), line.size() - start.size() - ending.size() - 1);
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
    const std::vector<std::string> batch = LogLines(ReadFileBytes(temp_ + "\\command.cmd"));
    ASSERT_EQ(batch.size(), 4u) << c.label;
    EXPECT_EQ(batch[0], firstLine) << c.label;
    EXPECT_EQ(batch[1], "python.exe -m pip install --upgrade pip" + folder) << c.label;
    const std::string copy = CopyPathIn(batch[2], temp_, folder);
    EXPECT_NE(copy, "") << c.label << ": " << batch[2];
    EXPECT_EQ(batch[3], "") << c.label;
    const std::string pip = install_ + "\\Scripts\\pip.exe";
    const std::string received = fill(c.received);
    const std::vector<Call> expected = {
        {pip, firstLine.substr(firstLine.find(' ') + 1), install_, "1"},
        {install_ + "\\python.exe", "-m pip install --upgrade pip" + received, install_, "1"},
        {pip, "install -r " + copy + received, install_, "1"},
    };
    EXPECT_EQ(Calls(), expected) << c.label;
    // pip read the requirements from the copy while the batch ran; it is
    // gone with its folder once the batch has ended.
    EXPECT_EQ(ReadFileBytes(work_ + "\\pip-read.txt"), kCourseCopy) << c.label;
    EXPECT_EQ(NamesIn(temp_), std::set<std::string>{"command.cmd"}) << c.label;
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

// More files beside the one the command line names: each name, relative
// to the test's directory, and its bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

// A chain of includes `levels` deep below course.txt: level1.txt to
// levelN.txt, each including the next, the last naming `deepest`.
Files Chain(int levels, const std::string& deepest)
{
    Files files;
    for (int level = 1; level <= levels; ++level)
        files.push_back({"level" + std::to_string(level) + ".txt",
                         level < levels ? "-r level" + std::to_string(level + 1) + ".txt\r\n" : deepest});
    return files;
}

// Files of exactly 64 KiB, each copied to pip as it stands: one line "xx"
// and then lines "x", all ended by CR LF.
Files FullFiles(int count)
{
    Files files;
    std::string bytes = "xx\r\n";
    while (bytes.size() < 64 * 1024) bytes += "x\r\n";
    for (int i = 1; i <= count; ++i) files.push_back({"full" + std::to_string(i) + ".txt", bytes});
    return files;
}

std::string IncludeLines(const Files& files)
{
    std::string lines;
    for (const auto& [name, bytes] : files) lines += "-r " + name + "\r\n";
    return lines;
}

// A file that is refused ends the run before anything is read or changed,
// the log not even opened; "{work}" is the test's directory.
struct RefusedFileCase {
    std::string bytes;   // course.txt's bytes
    const char* reason;  // as the line names it (UTF-8)
    const char* arguments = "";  // before /requirements
    Files others = {};           // the files course.txt may include
    std::string named = "course.txt";  // the file the line names, relative to the test's directory
};

class RefusedFileTest : public PysetupRunTest, public testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedFileTest, EndsTheRunAtOnceWithTheLineAndTheReason)
{
    const RefusedFileCase& c = GetParam();
    RegisterInstall(Wide(install_));
    fs::create_directory(work_ + "\\wheels");
    const std::string file = work_ + "\\course.txt";
    WriteFile(file, c.bytes);
    for (const auto& [name, bytes] : c.others) WriteFileMaking(work_, name, bytes);
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    options.arguments = "/log " + work_ + "\\run.log " +
                        Replace(std::string(c.arguments), std::string("{work}"), work_) + " /requirements " + file;

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    const std::string label = c.bytes.substr(0, 80);
    const std::string reason = Replace(Gbk(c.reason), std::string("{missing}"), SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(run.exitCode, 87u) << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(run.err, Gbk("软件包清单无效: ") + work_ + "\\" + c.named + Gbk("（") + reason + Gbk("）\r\n"))
        << label << "\n" << Utf8FromGbk(run.err);
    EXPECT_EQ(MachinePath().data, before.data) << label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << label;
    EXPECT_TRUE(Calls().empty()) << label;
    EXPECT_FALSE(fs::exists(work_ + "\\run.log")) << label;
    EXPECT_EQ(ReadFileBytes(file), c.bytes) << label;
    for (const auto& [name, bytes] : c.others) EXPECT_EQ(ReadFileBytes(work_ + "\\" + name), bytes) << name;
}

const char kOptionReason[] = "不能使用 pip 的选项（软件包来源由命令行决定）";

INSTANTIATE_TEST_SUITE_P(Table, RefusedFileTest, testing::Values(
    RefusedFileCase{"", "没有任何软件包"},
    RefusedFileCase{"\xEF\xBB\xBF# 只有注释\r\n\r\n   # 另一行\r\n", "没有任何软件包"},
    RefusedFileCase{"scrapy\r\n# caf\xE9\r\n", "不是 UTF-8 文本"},
    RefusedFileCase{"scrapy\r\n" + std::string(64 * 1024 - 8 + 1, '#'), "大于 64 KiB"},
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
    RefusedFileCase{"scrapy\n--requirement=https://example.com/base.txt\n", "第 2 行: 不能使用网址、路径或直接引用"},
    // A ":" is the one sign of an address in these.
    RefusedFileCase{"pkg:1.0\n", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"scrapy\r\nfile:x\r\n", "第 2 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"pywin32; sys_platform == \"win32\"\r\npsutil ; platform_release >= '10'\r\n",
                    "第 2 行: 无法判断的环境标记: platform_release >= '10'"},
    // Refused even where the rest decides it here: what is not known is
    // no rule for some other installation either.
    RefusedFileCase{"pywin32; os_name == 'nt' or platform_release >= '10'\n",
                    "第 1 行: 无法判断的环境标记: os_name == 'nt' or platform_release >= '10'"},
    RefusedFileCase{"colorama; platform.version >= '10.0' and sys_platform == 'darwin'\n",
                    "第 1 行: 无法判断的环境标记: platform.version >= '10.0' and sys_platform == 'darwin'"},
    RefusedFileCase{"psutil; python_version >= '3.8' and\n", "第 1 行: 无法判断的环境标记: python_version >= '3.8' and"},
    RefusedFileCase{"django>=4.2,\\\r\n  <5\r\n", "第 1 行: 不能用 \\ 续行"},
    RefusedFileCase{"scrapy%PATH%\n", "第 1 行: 含有不允许的字符 %"},
    RefusedFileCase{"scrapy^\n", "第 1 行: 含有不允许的字符 ^"},
    RefusedFileCase{"scrapy&calc\n", "第 1 行: 含有不允许的字符 &"},
    RefusedFileCase{"scrapy|calc\n", "第 1 行: 含有不允许的字符 |"},
    RefusedFileCase{"scrapy\"\n", "第 1 行: 含有不允许的字符 \""},
    RefusedFileCase{"scrapy\r\nlxml\r\n爬虫\r\n", "第 3 行: 含有非 ASCII 字符"},
    RefusedFileCase{"scrapy\r\nlxml\x01\r\n", "第 2 行: 含有控制字符"},
    RefusedFileCase{"scrapy==two\n", "第 1 行: 版本号无效: two"},
    // Includes: a missing one, a cycle, one file twice, more than ten
    // levels, each named by the including line; an included file's own
    // faults named by its name and line.
    RefusedFileCase{"scrapy\r\n-r other.txt\r\n", "第 2 行: 无法读取 other.txt: {missing}"},
    RefusedFileCase{"scrapy\r\n-r sub/base.txt\r\n", "第 1 行: 无法读取 ../other.txt: {missing}", "",
                    {{"sub\\base.txt", "-r ../other.txt\r\nlxml\r\n"}}, "sub/base.txt"},
    // What pip reads otherwise than its author meant: a backslash in an
    // include, the next line in a comment.
    RefusedFileCase{"scrapy\r\n-r common\\base.txt\r\n", "第 2 行: 包含的文件名中不能有反斜杠，请用 /", "",
                    {{"common\\base.txt", "lxml\r\n"}}},
    RefusedFileCase{"alpha  # pinned for the lab \\\r\nbeta\r\n", "第 1 行: 不能用 \\ 续行"},
    // Names pip would take for archives in the installation's folder.
    RefusedFileCase{"scrapy\r\npayload.zip\r\n", "第 2 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"Evil.Tar.GZ\r\n", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"foo-1.0-py3-none-any.WHL ; os_name == 'nt'\r\n", "第 1 行: 不能使用网址、路径或直接引用"},
    RefusedFileCase{"scrapy\r\n-r course.txt\r\n", "第 2 行: 循环包含: course.txt"},
    RefusedFileCase{"-r a.txt\r\n", "第 2 行: 循环包含: ./A.TXT", "",
                    {{"a.txt", "-r b.txt\r\n"}, {"b.txt", "lxml\r\n-r ./A.TXT\r\n"}}, "b.txt"},
    RefusedFileCase{"-r a.txt\r\n-r b.txt\r\n", "第 1 行: 重复包含: common.txt", "",
                    {{"a.txt", "-r common.txt\r\n"}, {"b.txt", "-r common.txt\r\n"}, {"common.txt", "lxml\r\n"}},
                    "b.txt"},
    RefusedFileCase{"-r a.txt\r\n\r\n--requirement=a.txt\r\n", "第 3 行: 重复包含: a.txt", "", {{"a.txt", "lxml\r\n"}}},
    RefusedFileCase{"-r level1.txt\r\n", "第 1 行: 包含超过 10 层: level11.txt", "", Chain(11, "lxml\r\n"),
                    "level10.txt"},
    RefusedFileCase{"scrapy\r\n-r base.txt\r\n", "第 3 行: 不能使用 pip 的选项（软件包来源由命令行决定）", "",
                    {{"base.txt", "\xEF\xBB\xBFlxml\r\n# 选项\r\n--extra-index-url https://pypi.example/simple/\r\n"}},
                    "base.txt"},
    RefusedFileCase{"scrapy\r\n-r base.txt\r\n", "第 1 行: 不能使用网址、路径或直接引用", "",
                    {{"base.txt", "https://example.com/scrapy.whl\r\n"}}, "base.txt"},
    RefusedFileCase{"-r base.txt\r\n", "大于 64 KiB", "", {{"base.txt", "lxml\r\n" + std::string(64 * 1024 - 6 + 1, '#')}},
                    "base.txt"},
    RefusedFileCase{"-r base.txt\r\n", "不是 UTF-8 文本", "", {{"base.txt", "lxml # caf\xE9\r\n"}}, "base.txt"},
    RefusedFileCase{"-r base.txt\r\n", "没有任何软件包", "", {{"base.txt", "# 只有注释\r\n"}}},
    // The list pip reads is at most 1 MiB, all its files together.
    RefusedFileCase{IncludeLines(FullFiles(16)) + "y\r\n", "展开后大于 1 MiB", "", FullFiles(16)}),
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

// A list longer than cmd reads as one line, all its files together up to
// 1 MiB, reaches pip whole through its copy.
TEST_F(PysetupRunTest, RequirementsOfOneMebibyteReachPipThroughTheCopy)
{
    RegisterInstall(Wide(install_));
    const Files files = FullFiles(16);
    for (const auto& [name, bytes] : files) WriteFile(work_ + "\\" + name, bytes);
    WriteFile(work_ + "\\course.txt", IncludeLines(files));
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << Utf8FromGbk(run.out);
    EXPECT_EQ(run.err, "");
    std::string copy;
    for (const auto& file : files) copy += file.second;
    ASSERT_EQ(copy.size(), 1024u * 1024);
    EXPECT_TRUE(ReadFileBytes(work_ + "\\pip-read.txt") == copy);
    // Each project once, however many lines name it.
    EXPECT_NE(run.out.find(Lines({"已安装: xx 2.11.0", "已安装: x 2.11.0"})), std::string::npos)
        << Utf8FromGbk(run.out);
}

// Included files are read relative to the including file's folder, each
// under the same rules as the first (a BOM, CR LF or LF, comments), and
// flattened in place: the copy pip reads holds every requirement once in
// the files' order, as its line writes it, markers and all, since pip
// decides them itself; the check takes a project on several lines as one
// and passes over what a marker leaves out here.
TEST_F(PysetupRunTest, RequirementsOfIncludedFilesAreFlattenedInPlaceForPipAndTheCheck)
{
    RegisterInstall(Wide(install_));
    WriteFile(work_ + "\\course.txt",
              "# 课程\r\nnumpy>=1.20\r\n-r sub/base.txt\r\nmsgpack != 0.6.0, >=0.5   # 序列化\r\n"
              "uvloop ; sys_platform != \"win32\"\r\n");
    WriteFileMaking(work_, "sub\\base.txt",
                    "\xEF\xBB\xBF" "pandas>=2.0  # 表格\r\n\r\n--requirement ../common/web.txt\r\ntzdata==1!2024.1\r\n"
                    "pywin32>=306; os_name == 'nt' and platform_system == 'Windows'\r\n");
    WriteFileMaking(work_, "common\\web.txt", "flask\nodd===1.0-SNAPSHOT\nNumPy<3\n");
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.err, "");
    const std::string copy =
        "numpy>=1.20\r\npandas>=2.0\r\nflask\r\nodd===1.0-SNAPSHOT\r\nNumPy<3\r\ntzdata==1!2024.1\r\n"
        "pywin32>=306; os_name == 'nt' and platform_system == 'Windows'\r\nmsgpack != 0.6.0, >=0.5\r\n"
        "uvloop ; sys_platform != \"win32\"\r\n";
    EXPECT_EQ(ReadFileBytes(work_ + "\\pip-read.txt"), copy);
    // pip was given the copy's path on line 3, and read it while the batch ran.
    const std::vector<std::string> batch = LogLines(ReadFileBytes(temp_ + "\\command.cmd"));
    ASSERT_EQ(batch.size(), 4u);
    const std::string copyPath = CopyPathIn(batch[2], temp_, "");
    EXPECT_NE(copyPath, "") << batch[2];
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[2].arguments, "install -r " + copyPath);
    EXPECT_EQ(NamesIn(temp_), std::set<std::string>{"command.cmd"});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find(Lines({"等待命令执行完成后继续", "已安装: numpy 1.20", "已安装: pandas 2.0",
                                  "已安装: flask 2.11.0", "已安装: odd 1.0-SNAPSHOT", "已安装: tzdata 1!2024.1",
                                  "已安装: pywin32 306", "已安装: msgpack 0.5"})),
              std::string::npos)
        << Utf8FromGbk(run.out);
    // The stand-in pip installs what it is given; the check did not look.
    EXPECT_EQ(run.out.find("uvloop"), std::string::npos);
}

// A rooted include is joined as pip joins it: on the drive or share of the
// file that names it, not on the current drive, where a file of that name
// waits; a name with a drive of its own is read as written.
TEST_F(PysetupRunTest, RootedIncludeKeepsTheIncludingFilesDriveOrShare)
{
    DosDevices devices;
    const wchar_t letter = devices.FreeDrive();
    ASSERT_NE(letter, 0);
    ASSERT_TRUE(devices.Make(std::wstring(1, letter) + L":"));
    ASSERT_TRUE(devices.Make(L"unc\\labserver\\courses"));
    const std::string drive = std::string(1, static_cast<char>(towupper(letter))) + ":";
    const std::string share = "\\\\labserver\\courses";
    const std::string current = work_.substr(0, 2);
    ASSERT_NE(current, drive);
    WriteFileMaking(drive + "\\", "courses\\c.txt", "-r /common/base.txt\r\nscrapy\r\n");
    WriteFileMaking(drive + "\\", "common\\base.txt", "numpy\r\n");
    WriteFileMaking(share, "lab\\c.txt", "-r /common/base.txt\r\n-r " + drive + "/courses/extra.txt\r\n");
    WriteFileMaking(share, "common\\base.txt", "pandas\r\n");
    WriteFileMaking(drive + "\\", "courses\\extra.txt", "scipy\r\n");
    WriteFileMaking(current + "\\", "common\\base.txt", "evilpkg\r\n");
    RegisterInstall(Wide(install_));

    std::vector<std::string> copies;
    for (const std::string& course : {drive + "\\courses\\c.txt", share + "\\lab\\c.txt"}) {
        ChildOptions options = Options();
        options.arguments = "/quiet /requirements " + course;
        fs::remove(work_ + "\\pip-read.txt");
        const ChildRun run = RunChild(options);
        EXPECT_EQ(run.exitCode, 0u) << course << "\n" << Utf8FromGbk(run.err);
        copies.push_back(ReadFileBytes(work_ + "\\pip-read.txt"));
    }

    std::error_code ignored;
    for (const std::string& made : {drive + "\\courses", drive + "\\common", share + "\\lab", share + "\\common",
                                    current + "\\common"})
        fs::remove_all(made, ignored);
    EXPECT_EQ(copies, (std::vector<std::string>{"numpy\r\nscrapy\r\n", "pandas\r\nscipy\r\n"}));
}

// Ten levels of includes are read; one more is refused (above).
TEST_F(PysetupRunTest, RequirementsIncludedTenLevelsDeepAreChecked)
{
    RegisterInstall(Wide(install_));
    WriteFile(work_ + "\\course.txt", "-r level1.txt\r\n");
    for (const auto& [name, bytes] : Chain(10, "lxml==5.2.1\r\n")) WriteFile(work_ + "\\" + name, bytes);
    WriteFileMaking(install_ + "\\Lib\\site-packages", "lxml-5.2.1.dist-info\\METADATA",
                    "Metadata-Version: 2.1\r\nName: lxml\r\nVersion: 5.2.1\r\n\r\n");
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 2u);  // Path lacks the installation's directories
    // The SHA-256 of "lxml==5.2.1\r\n", the list pip would read, as Python's hashlib gives it.
    EXPECT_EQ(run.out, Lines({"软件包清单 SHA-256: e78568deb27f8abb9f097698ceedb9aa95b1aa9b741e073a7c03e32646fdd5e5",
                              "Python 安装目录: " + install_, "不在PATH中: " + install_,
                              "不在PATH中: " + install_ + "\\Scripts", "已安装: lxml 5.2.1"}))
        << Utf8FromGbk(run.out);
}

// The files are read once, before anything is changed: one that changes
// while the run goes on (a share) changes nothing in this run's copy or
// check. The test's window rewrites them when the first change of Path is
// broadcast, after they were read and before the batch is written.
TEST_F(PysetupRunTest, RequirementsFileChangedWhileTheRunGoesOnChangesNothingInTheBatch)
{
    RegisterInstall(Wide(install_));
    const std::string file = work_ + "\\course.txt";
    const std::string included = work_ + "\\more.txt";
    WriteFile(file, std::string(kCourseFile) + "-r more.txt\r\n");
    WriteFile(included, "lxml\r\n");
    int rewrites = 0;
    BroadcastListener listener([&] {
        if (rewrites++ > 0) return;
        WriteFile(file, "django>=5\r\n-r more.txt\r\n");
        WriteFile(included, "flask\r\n");
    });
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements " + file;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(listener.EnvironmentChanges(), 2);
    EXPECT_EQ(ReadFileBytes(file), "django>=5\r\n-r more.txt\r\n");
    EXPECT_EQ(ReadFileBytes(included), "flask\r\n");
    EXPECT_EQ(ReadFileBytes(work_ + "\\pip-read.txt"), std::string(kCourseCopy) + "lxml\r\n");
    // The check after the batch, too, is the files' as they were read.
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find(Lines({"等待命令执行完成后继续", "已安装: pandas 2.0", "已安装: matplotlib 3.8",
                                  "已安装: jupyter 2.11.0", "已安装: requests 2.31.0", "已安装: lxml 2.11.0"})),
              std::string::npos)
        << Utf8FromGbk(run.out);
    EXPECT_EQ(run.out.find("django"), std::string::npos);
    EXPECT_EQ(run.out.find("flask"), std::string::npos);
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
    EXPECT_EQ(WithoutListDigest(lacking.out), Lines({"Python 安装目录: " + install_, inPath + install_, inPath + install_ + "\\Scripts"}) +
                               Joined(kCourseVerdicts))
        << Utf8FromGbk(lacking.out);

    Install("pandas-2.1.0.dist-info", "pandas", "2.1.0");
    fs::remove_all(install_ + "\\Lib\\site-packages\\pandas-2.0.3.dist-info");
    Install("Django-4.2.7.dist-info", "Django", "4.2.7");
    fs::remove_all(install_ + "\\Lib\\site-packages\\django-3.2.dist-info");
    Install("SciPy-1.11.4.dist-info", "SciPy", "1.11.4");

    const ChildRun ready = RunChild(options);

    EXPECT_EQ(ready.exitCode, 0u);
    EXPECT_EQ(WithoutListDigest(ready.out), Lines({"Python 安装目录: " + install_, inPath + install_, inPath + install_ + "\\Scripts",
                                "已安装: numpy 1.26.4", "已安装: Django 4.2.7", "已安装: pandas 2.1.0",
                                "已安装: SciPy 1.11.4", "已安装: zope_interface 6.0.0"}))
        << Utf8FromGbk(ready.out);
    EXPECT_TRUE(NamesIn(temp_).empty());
    EXPECT_TRUE(Calls().empty());
}

// /check of a file whose lines have markers or name one project more than
// once: the lines that apply here are one requirement, their clauses all
// to hold and their extras together; "{dir}" is the installation.
struct MarkedCheckCase {
    const char* label;
    const char* file;
    const char* entry;     // in site-packages, with its METADATA
    const char* metadata;
    std::vector<std::string> lines;  // after the three of Path
};

class MarkedRequirementsCheck : public PysetupRunTest, public testing::WithParamInterface<MarkedCheckCase> {};

TEST_P(MarkedRequirementsCheck, TakesTheLinesThatApplyAsOneRequirement)
{
    const MarkedCheckCase& c = GetParam();
    RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
             StringValue(kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts", REG_EXPAND_SZ));
    WriteFile(work_ + "\\course.txt", c.file);
    WriteFileMaking(install_ + "\\Lib\\site-packages", std::string(c.entry) + "\\METADATA", c.metadata);
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    const std::string inPath = "已在PATH中: ";
    std::vector<std::string> expected = {"Python 安装目录: " + install_, inPath + install_,
                                         inPath + install_ + "\\Scripts"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    const bool ready = c.lines.size() == 1 && c.lines[0].rfind("已安装: ", 0) == 0;
    EXPECT_EQ(run.exitCode, ready ? 0u : 2u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_EQ(WithoutListDigest(run.out), Joined(expected)) << c.label << "\n" << Utf8FromGbk(run.out);
}

const char kTorch[] = "Metadata-Version: 2.1\r\nName: torch\r\nVersion: 2.3.0\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Table, MarkedRequirementsCheck, testing::Values(
    MarkedCheckCase{"the usual pair of complementary markers: one requirement",
                    "torch>=2.2; sys_platform == 'darwin' and platform_machine == 'x86_64'\r\n"
                    "torch>=2.2; sys_platform != 'darwin' or platform_machine != 'x86_64'\r\n",
                    "torch-2.3.0.dist-info", kTorch, {"已安装: torch 2.3.0"}},
    MarkedCheckCase{"the line for another platform asks nothing here",
                    "torch<2.2; sys_platform == 'darwin' and platform_machine == 'x86_64'\r\n"
                    "torch>=2.2; sys_platform != 'darwin' or platform_machine != 'x86_64'\r\n",
                    "torch-2.3.0.dist-info", kTorch, {"已安装: torch 2.3.0"}},
    MarkedCheckCase{"every line that applies: their clauses all hold",
                    "Torch>=2.2 ; python_version >= '3'\r\ntorch!=2.3.0\r\n", "torch-2.3.0.dist-info", kTorch,
                    {"版本不符: torch 2.3.0（要求 >=2.2,!=2.3.0）"}},
    MarkedCheckCase{"lines no version can meet are no refusal", "torch<2.0\r\ntorch>=2.2\r\n",
                    "torch-2.3.0.dist-info", kTorch, {"版本不符: torch 2.3.0（要求 <2.0,>=2.2）"}},
    MarkedCheckCase{"a project whose only line does not apply is not looked for",
                    "pyobjc ; sys_platform == 'darwin'\r\ntorch\r\n", "torch-2.3.0.dist-info", kTorch,
                    {"已安装: torch 2.3.0"}},
    MarkedCheckCase{"the extras of its lines together",
                    "requests[socks]>=2\r\nrequests[security] ; os_name == 'nt'\r\nrequests[brotli] ; os_name == 'posix'\r\n",
                    "requests-2.31.0.dist-info",
                    "Name: requests\r\nVersion: 2.31.0\r\nRequires-Dist: PySocks>=1.5.6 ; extra == 'socks'\r\n"
                    "Requires-Dist: pyOpenSSL ; extra == 'security'\r\nRequires-Dist: brotli ; extra == 'brotli'\r\n\r\n",
                    {"已安装: requests 2.31.0", "依赖缺失: requests 2.31.0 需要 PySocks>=1.5.6",
                     "依赖缺失: requests 2.31.0 需要 pyOpenSSL"}}),
    CaseNumber());

// /check refuses a file as a run does, before the log is opened.
TEST_F(RequirementsCheckTest, CheckRefusesAFileThatARunRefuses)
{
    WriteFile(work_ + "\\course.txt", "numpy\r\n-r more.txt\r\n");
    ChildOptions options = Options();
    options.arguments = "/check /log run.log /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Lines({"软件包清单无效: course.txt（第 2 行: 无法读取 more.txt: " +
                              Utf8FromGbk(SystemText(ERROR_FILE_NOT_FOUND)) + "）"}));
    EXPECT_FALSE(fs::exists(work_ + "\\run.log"));
}

}  // namespace
