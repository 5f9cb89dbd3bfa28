// Where the packages come from: /index-url, /find-links and /allusers
// through pysetup.exe under Wine, with the batch file's bytes, the
// arguments the stand-ins really received, and the values refused before
// anything is read or changed.
#include "app/setup_script.h"
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/dos_devices.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// One argument of a UTF-16 command line, as the C runtime splits it back.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    return quoted.append(2 * backslashes, L'\\') + L"\"";
}

// Why each verdict of index_urls.txt refuses an address, as the program
// says it (UTF-8).
const std::map<std::string, std::string> kAddressReasons = {
    {"empty", "地址为空"},
    {"http", "http:// 不加密，软件包可被途中篡改并以管理员身份运行"},
    {"https", "须以 https:// 和主机名开头"},
    {"credentials", "不能含用户名或密码，它们会以明文保存"},
    {"character", "含有空格或 cmd 会特殊处理的字符"},
    {"ascii", "只能含可打印的 ASCII 字符，国际化域名请写成 xn-- 形式"},
    {"simple", "路径的最后一段须为 simple 或 +simple"},
};

struct AddressRow {
    std::string verdict;
    std::string address;  // UTF-8
};

// The table the build's check of PackageIndexUrl is tested with, copied
// beside the test programs by the build.
std::vector<AddressRow> AddressTable()
{
    std::vector<AddressRow> rows;
    for (const std::string& line : LogLines(ReadFileBytes(ProgramDirectory() + "\\index_urls.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        rows.push_back({line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)});
    }
    return rows;
}

// The batch file of a run: line 1 as given, lines 2 to 6 with `fromFolder`
// at their end.
std::string Batch(const std::string& firstLine, const std::string& fromFolder)
{
    std::istringstream tail(kScriptTail);
    std::string batch = firstLine + "\r\n";
    int number = 2;
    for (std::string line; std::getline(tail, line); ++number) {
        line.pop_back();  // CR
        batch += line + (number <= 6 ? fromFolder : "") + "\r\n";
    }
    return batch + "\r\n";
}

// The calls of the seven lines as the stand-ins record them.
std::vector<Call> ScriptCalls(const std::string& install, const std::string& configure,
                              const std::string& fromFolder)
{
    const std::string pip = install + "\\Scripts\\pip.exe";
    return {
        {pip, configure, install, "1"},
        {install + "\\python.exe", "-m pip install --upgrade pip" + fromFolder, install, "1"},
        {pip, "install scrapy" + fromFolder, install, "1"},
        {pip, "install cryptography==3.3.2" + fromFolder, install, "1"},
        {pip, "install pyOpenSSL==20.0.1" + fromFolder, install, "1"},
        {pip, "install twisted==21.2.0" + fromFolder, install, "1"},
        {pip, "show cryptography pyOpenSSL twisted", install, "1"},
    };
}

// Every row of the table gets through the program the verdict the build's
// check gives it: an accepted address is line 1 of the batch and reaches
// pip as one argument; a refused one ends the run at once.
TEST_F(PysetupRunTest, IndexUrlGetsTheVerdictOfTheBuildCheckOnEveryRowOfItsTable)
{
    RegisterInstall(Wide(install_));
    const std::vector<AddressRow> rows = AddressTable();
    std::set<std::string> verdicts;
    for (const AddressRow& row : rows) verdicts.insert(row.verdict);
    std::set<std::string> expectedVerdicts = {"accepted"};
    for (const auto& [verdict, reason] : kAddressReasons) expectedVerdicts.insert(verdict);
    ASSERT_EQ(verdicts, expectedVerdicts) << "every verdict has rows, and no other";

    for (const AddressRow& row : rows) {
        SCOPED_TRACE(row.verdict + " " + row.address);
        fs::remove(log_);
        for (const std::string& name : NamesIn(temp_)) fs::remove(temp_ + "\\" + name);
        const RawValue before = MachinePath();
        ChildOptions options = Options();
        options.wideArguments = L"/quiet /index-url " + Quoted(Wide(row.address));

        const ChildRun run = RunChild(options);

        if (row.verdict == "accepted") {
            EXPECT_EQ(run.exitCode, 0u);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"),
                      Batch("pip config set global.index-url " + row.address, ""));
            EXPECT_EQ(Calls(), ScriptCalls(install_, "config set global.index-url " + row.address, ""));
            continue;
        }
        EXPECT_EQ(run.exitCode, 87u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Lines({"镜像地址无效: " + row.address + "（" + kAddressReasons.at(row.verdict) + "）"}));
        EXPECT_EQ(MachinePath().data, before.data);
        EXPECT_TRUE(NamesIn(temp_).empty());
        EXPECT_TRUE(Calls().empty());
    }
}

// A run with a package source; "{work}" is the test's directory, "{drive}"
// a free drive letter that the test maps in the prefix, as it maps the
// UNC path \\labserver\wheels.
struct SourceCase {
    const char* label;
    const char* arguments;   // UTF-8; each value one argument, quoted as given
    const char* firstLine;   // line 1 of the batch
    const char* folder;      // the folder as the batch names it between its quotes; "" for none
    const char* received;    // that folder as the stand-ins record the argument
};

class PackageSourceTest : public PysetupRunTest, public testing::WithParamInterface<SourceCase> {};

TEST_P(PackageSourceTest, IsWrittenIntoTheBatchAndReachesPip)
{
    const SourceCase& c = GetParam();
    DosDevices devices;
    const wchar_t drive = devices.FreeDrive();
    ASSERT_NE(drive, 0);
    ASSERT_TRUE(devices.Make(std::wstring(1, drive) + L":"));
    ASSERT_TRUE(devices.Make(L"unc\\labserver\\wheels"));
    for (const char* folder : {"wheels", "my wheels", "轮子"})
        fs::create_directory(fs::path(Wide(work_ + "\\" + folder)));
    RegisterInstall(Wide(install_));
    const auto fill = [&](const char* text) {
        return Replace(Replace(std::string(text), std::string("{work}"), work_), std::string("{drive}"),
                       std::string(1, static_cast<char>(towupper(drive))));
    };
    ChildOptions options = Options();
    options.wideArguments = Wide(fill(c.arguments));

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    const std::string folder = fill(c.folder);
    const std::string fromFolder = folder.empty() ? "" : " --no-index --find-links \"" + folder + "\"";
    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), Gbk(Batch(fill(c.firstLine), fromFolder))) << c.label;
    const std::string received = fill(c.received);
    std::string configure = fill(c.firstLine);
    configure = configure.substr(configure.find(' ') + 1);
    EXPECT_EQ(Calls(), ScriptCalls(install_, Gbk(configure),
                                   received.empty() ? "" : Gbk(" --no-index --find-links " + received)))
        << c.label;
}

const std::string kConfigure = std::string("pip config set global.index-url ") + PackageIndexUrl;
const std::string kConfigureAll = std::string("pip config --global set global.index-url ") + PackageIndexUrl;

INSTANTIATE_TEST_SUITE_P(Table, PackageSourceTest, testing::Values(
    SourceCase{"another index", "/index-url https://nexus.example.com/repository/pypi/simple",
               "pip config set global.index-url https://nexus.example.com/repository/pypi/simple", "", ""},
    SourceCase{"a folder", "/quiet /find-links {work}\\wheels", kConfigure.c_str(), "{work}\\wheels",
               "{work}\\wheels"},
    SourceCase{"a folder relative to the current directory", "--find-links wheels", kConfigure.c_str(),
               "{work}\\wheels", "{work}\\wheels"},
    SourceCase{"a folder with a space", "/find-links \"{work}\\my wheels\"", kConfigure.c_str(),
               "{work}\\my wheels", "\"{work}\\my wheels\""},
    SourceCase{"a folder given with a final backslash", "/find-links \"{work}\\my wheels\\\\\"",
               kConfigure.c_str(), "{work}\\my wheels\\\\", "\"{work}\\my wheels\\\\\""},
    SourceCase{"a drive root", "/FIND-LINKS {drive}:\\", kConfigure.c_str(), "{drive}:\\\\", "{drive}:\\"},
    SourceCase{"a UNC path", "/find-links \\\\labserver\\wheels", kConfigure.c_str(), "\\\\labserver\\wheels",
               "\\\\labserver\\wheels"},
    SourceCase{"a name in the code page", "/find-links {work}\\轮子", kConfigure.c_str(), "{work}\\轮子",
               "{work}\\轮子"},
    SourceCase{"all users", "/allusers", kConfigureAll.c_str(), "", ""},
    SourceCase{"all three",
               "--allusers /find-links {work}\\wheels /index-url https://devpi.example.com/root/pypi/+simple/",
               "pip config --global set global.index-url https://devpi.example.com/root/pypi/+simple/",
               "{work}\\wheels", "{work}\\wheels"}),
    CaseNumber());

// A value that is refused ends a run that would write the batch before
// anything is read or changed; "{work}" is the test's directory.
struct RefusedCase {
    const char* arguments;  // UTF-8
    const char* error;      // the line on standard error (UTF-8)
};

class RefusedValueTest : public PysetupRunTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValueTest, EndsTheRunAtOnceWithTheReason)
{
    const RefusedCase& c = GetParam();
    RegisterInstall(Wide(install_));
    std::ofstream(work_ + "\\wheels.txt") << "not a folder";
    for (const char* folder : {"100%wheels", "wheels!", "\u0E01\u0E02"})
        fs::create_directory(fs::path(Wide(work_ + "\\" + folder)));
    const RawValue before = MachinePath();
    const auto fill = [&](const char* text) { return Replace(std::string(text), std::string("{work}"), work_); };
    ChildOptions options = Options();
    options.wideArguments = Wide(fill(c.arguments));

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_EQ(run.err, Lines({fill(c.error)})) << c.arguments;
    EXPECT_EQ(MachinePath().data, before.data) << c.arguments;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.arguments;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.arguments;
    EXPECT_TRUE(Calls().empty()) << c.arguments;
    EXPECT_FALSE(fs::exists(work_ + "\\run.log")) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedValueTest, testing::Values(
    RefusedCase{"/find-links {work}\\no-such-folder", "软件包目录无效: {work}\\no-such-folder（不存在或无法访问）"},
    RefusedCase{"/find-links \"\"", "软件包目录无效: （不存在或无法访问）"},
    RefusedCase{"/find-links {work}\\wheels.txt", "软件包目录无效: {work}\\wheels.txt（不是目录）"},
    RefusedCase{"/find-links {work}\\100%wheels", "软件包目录无效: {work}\\100%wheels（含有引号、%、! 或控制字符）"},
    RefusedCase{"/find-links {work}\\wheels!", "软件包目录无效: {work}\\wheels!（含有引号、%、! 或控制字符）"},
    RefusedCase{"/find-links \"{work}\\a\\\"b\"", "软件包目录无效: {work}\\a\"b（含有引号、%、! 或控制字符）"},
    // Thai has no form in code page 936, which the batch file is written in.
    RefusedCase{"/find-links {work}\\\u0E01\u0E02",
                "软件包目录无效: {work}\\??（含有 ANSI 代码页 936 中没有的字符）"},
    // Before the log is opened.
    RefusedCase{"/log {work}\\run.log /find-links {work}\\wheels.txt",
                "软件包目录无效: {work}\\wheels.txt（不是目录）"},
    // The address is judged first.
    RefusedCase{"/find-links {work}\\no-such-folder /index-url https://pypi.example/",
                "镜像地址无效: https://pypi.example/（路径的最后一段须为 simple 或 +simple）"}),
    CaseNumber());

// /remove, /whatif and /list write no batch: with the package options, even
// with values that a run would refuse (a share that is gone by the time of
// an uninstall), their run is the run without them, byte for byte; /check
// the same with the options it ignores.
struct IgnoredCase {
    const char* mode;
    const char* options;  // in both, "{work}" is the test's directory
};

class IgnoredSourceTest : public PysetupRunTest, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredSourceTest, LeavesTheRunAsItIsWithoutThem)
{
    const IgnoredCase& c = GetParam();
    fs::create_directory(work_ + "\\wheels");
    std::ofstream(work_ + "\\course.txt") << "pandas\n";
    RegisterInstall(Wide(install_));
    const RawValue registered =
        StringValue(kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts", REG_EXPAND_SZ);
    const std::string mode = Replace(std::string(c.mode), std::string("{work}"), work_);
    ChildOptions options = Options();
    options.arguments = mode;
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", registered);
    const ChildRun without = RunChild(options);
    const RawValue pathWithout = MachinePath();

    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", registered);
    options.arguments = mode + " " + Replace(std::string(c.options), std::string("{work}"), work_);
    const ChildRun with = RunChild(options);

    EXPECT_EQ(with.exitCode, without.exitCode) << c.mode << " " << c.options;
    EXPECT_EQ(with.out, without.out) << c.mode << " " << c.options;
    EXPECT_EQ(with.err, "") << c.mode << " " << c.options;
    EXPECT_EQ(MachinePath().data, pathWithout.data) << c.mode << " " << c.options;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.mode << " " << c.options;
    EXPECT_TRUE(Calls().empty()) << c.mode << " " << c.options;
}

const char kGoodSource[] =
    "/allusers /index-url https://pypi.example.com/simple/ /find-links {work}\\wheels /requirements {work}\\course.txt";
const char kRefusedSource[] =
    "/index-url http://pypi.example/simple/ /find-links {work}\\no-such-folder /requirements {work}\\no-such.txt";

INSTANTIATE_TEST_SUITE_P(Table, IgnoredSourceTest, testing::Values(
    IgnoredCase{"/remove", kGoodSource},
    IgnoredCase{"/whatif", kGoodSource},
    IgnoredCase{"/remove /quiet", kRefusedSource},
    IgnoredCase{"/whatif", kRefusedSource},
    IgnoredCase{"/list", kRefusedSource},
    IgnoredCase{"/remove", "/requirements {work}\\no-such.txt"},
    IgnoredCase{"/whatif", "/requirements {work}\\no-such.txt"},
    IgnoredCase{"/list", "/requirements {work}"},
    IgnoredCase{"/remove", "/cert {work}\\no-such.pem /proxy http://alice:secret@proxy.example:3128 /timeout 0"},
    IgnoredCase{"/whatif", "/cert {work}\\no-such.pem /proxy winhttp /timeout 601"},
    IgnoredCase{"/list", "/cert {work} /proxy socks5://proxy.example:1080 /timeout x"},
    IgnoredCase{"/check", "/cert {work}\\no-such.pem /proxy winhttp /timeout 0"},
    IgnoredCase{"/check /quiet", "/proxy http://proxy.example /timeout 0 /cert {work}"},
    IgnoredCase{"/check /requirements {work}\\course.txt", "/cert {work}\\no-such.pem /proxy winhttp /timeout 0"}),
    CaseNumber());

// Where cmd reads the batch file in another code page than the one it is
// written in (the OEM code page of a Western system against its ANSI code
// page), a folder whose name is not ASCII would reach pip as another name.
// Wine takes the code pages from the locale of the whole run, so this test
// runs in a run of its own (PackageSource.WesternCodePages), which names the
// code pages it gives.
TEST_F(PysetupRunTest, FolderNotInAsciiIsRefusedWhereTheBatchIsReadInAnotherCodePage)
{
    const char* expected = std::getenv("PYSETUP_EXPECT_CODE_PAGES");
    if (!expected) GTEST_SKIP() << "runs as PackageSource.WesternCodePages, under other code pages";
    ASSERT_EQ(std::to_string(GetACP()) + "/" + std::to_string(GetOEMCP()), expected);
    RegisterInstall(Wide(install_));
    const std::wstring folder = Wide(work_) + L"\\caf\u00E9";
    ASSERT_TRUE(fs::create_directory(fs::path(folder)));
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    options.wideArguments = L"/find-links " + folder;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u);
    EXPECT_EQ(run.err, Gbk("软件包目录无效: ") + work_ + "\\caf\xE9" +
                           Gbk("（含有非 ASCII 字符，而 cmd 读批处理的代码页 " + std::to_string(GetOEMCP()) +
                               " 与 ANSI 代码页 " + std::to_string(GetACP()) + " 不同）\r\n"));
    EXPECT_EQ(MachinePath().data, before.data);
    EXPECT_TRUE(NamesIn(temp_).empty());
}

}  // namespace
