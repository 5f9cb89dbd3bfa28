// What a run and /check say about the packages of the installation, through
// pysetup.exe under Wine, with the stand-in pip writing a distribution's
// metadata where a real one would.
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;

std::string Metadata(const std::string& name, const std::string& version)
{
    return "Metadata-Version: 2.1\r\nName: " + name + "\r\nVersion: " + version + "\r\n\r\n";
}

class PackageCheckRun : public PysetupRunTest {
protected:
    std::string SitePackages() const { return install_ + "\\Lib\\site-packages"; }

    void Install(const std::string& entry, const std::string& bytes) const
    {
        WriteFileMaking(SitePackages(), entry, bytes);
    }

    // Both directories of the installation in the machine Path, as a run
    // leaves them.
    void RegisterOnPath() const
    {
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
                 StringValue(kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts",
                             REG_EXPAND_SZ));
    }

    std::vector<std::string> LogAfterItsFirstLine(const std::string& logFile) const
    {
        std::vector<std::string> lines = LogLines(ReadFileBytes(logFile));
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += Gbk(line) + "\r\n";
    return bytes;
}

// A run whose batch installs what the stand-in pip is able to install.
struct RunCase {
    const char* label;
    const char* failedInstall;  // the requirement whose install fails; "" for none
    const char* before;         // an entry there before the run; "" for none
    std::vector<std::string> packageLines;
    DWORD exitCode;
};

class PackageLinesAfterTheBatch : public PackageCheckRun, public testing::WithParamInterface<RunCase> {};

TEST_P(PackageLinesAfterTheBatch, FollowTheBatchsLineAndDecideTheExitCode)
{
    const RunCase& c = GetParam();
    RegisterInstall(Wide(install_));
    if (*c.before) Install(std::string(c.before) + ".dist-info\\METADATA", Metadata("cryptography", "41.0.7"));
    const std::string logFile = work_ + "\\run.log";
    ChildOptions options = Options();
    options.arguments = "/log \"" + logFile + "\"";
    options.setEnv["PYSETUP_STANDIN_FAIL_INSTALL"] = c.failedInstall;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    // The batch's own exit code is that of pip show: it does not see the failed install.
    const std::string batchEnd = Joined({"等待命令执行完成后继续"});
    const size_t at = run.out.find(batchEnd);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at + batchEnd.size()), Joined(c.packageLines) + Joined({kPrompt})) << c.label;
    const std::vector<std::string> logged = LogAfterItsFirstLine(logFile);
    std::vector<std::string> tail = c.packageLines;
    tail.push_back(kPrompt);
    tail.push_back("退出代码: " + std::to_string(c.exitCode));
    ASSERT_GE(logged.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(logged.end() - tail.size(), logged.end()), tail) << c.label;
    EXPECT_EQ(Calls().size(), 7u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, PackageLinesAfterTheBatch, testing::Values(
    RunCase{"every install works", "", "", kSetInstalled, 0},
    RunCase{"pip install scrapy fails, pip show succeeds", "scrapy", "",
            {"未安装: scrapy", kSetInstalled[1], kSetInstalled[2], kSetInstalled[3]}, 2},
    RunCase{"an old version stays when its pinned install fails", "cryptography==3.3.2", "cryptography-41.0.7",
            {kSetInstalled[0], "版本不符: cryptography 41.0.7（要求 3.3.2）", kSetInstalled[2], kSetInstalled[3]},
            2}),
    CaseNumber());

TEST_F(PackageCheckRun, NoLinesWhereThereIsNoInstallationToLookIn)
{
    ChildOptions options = Options();
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", "命令正在执行...",
                              "等待命令执行完成后继续", kPrompt}));
}

TEST_F(PackageCheckRun, NoLinesWhenTheBatchCannotBeWritten)
{
    RegisterInstall(Wide(install_));
    WriteInstalledSet(install_);
    ChildOptions options = Options();
    options.setEnv["TEMP"] = work_ + "\\no such directory";
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 2u);
    const std::vector<std::string> lines = LogLines(Utf8FromGbk(run.out));
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2].rfind("执行过程中发生错误: ", 0), 0u) << run.out;
    EXPECT_EQ(lines.back(), kPrompt);
}

// What a site-packages holds, and the package lines /check gives for it.
struct Entry {
    const char* path;  // below site-packages; "{1 MiB}" in the bytes stands for that much text
    const char* bytes;
};

struct ContentsCase {
    const char* label;
    std::vector<Entry> entries;
    std::vector<std::string> lines;
};

class SitePackagesContents : public PackageCheckRun, public testing::WithParamInterface<ContentsCase> {};

TEST_P(SitePackagesContents, AreFoundAsImportlibFindsThem)
{
    const ContentsCase& c = GetParam();
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    for (const Entry& entry : c.entries) {
        if (std::string(entry.path).back() == '\\') {
            CreateDirectoryA((SitePackages() + "\\" + entry.path).c_str(), nullptr);
            continue;
        }
        Install(entry.path, Replace(std::string(entry.bytes), std::string("{1 MiB}"),
                                    std::string(1 << 20, 'x') + "\nName: other\nVersion: 9\n"));
    }
    ChildOptions options = Options();
    options.arguments = "/check /quiet";

    const ChildRun run = RunChild(options);

    std::vector<std::string> expected = {"Python 安装目录: " + install_, "已在PATH中: " + install_,
                                         "已在PATH中: " + install_ + "\\Scripts"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(run.out, Joined(expected)) << c.label;
    bool ready = true;
    for (const std::string& line : c.lines) ready = ready && line.rfind("已安装: ", 0) == 0;
    EXPECT_EQ(run.exitCode, ready ? 0u : 2u) << c.label;
}

const Entry kScrapy{"scrapy-2.11.0.dist-info\\METADATA", "Name: scrapy\nVersion: 2.11.0\n"};
const Entry kCryptography{"cryptography-3.3.2.dist-info\\METADATA", "Name: cryptography\nVersion: 3.3.2\n"};
const Entry kPyOpenSsl{"pyOpenSSL-20.0.1.dist-info\\METADATA", "Name: pyOpenSSL\nVersion: 20.0.1\n"};
const Entry kTwisted{"twisted-21.2.0.dist-info\\METADATA", "Name: twisted\nVersion: 21.2.0\n"};

INSTANTIATE_TEST_SUITE_P(Table, SitePackagesContents, testing::Values(
    ContentsCase{".dist-info directories", {kScrapy, kCryptography, kPyOpenSsl, kTwisted}, kSetInstalled},
    ContentsCase{"an .egg-info directory and an .egg-info file",
                 {kScrapy, kPyOpenSsl,
                  {"cryptography-3.3.2-py3.9.egg-info\\PKG-INFO", "Metadata-Version: 1.1\nName: cryptography\nVersion: 3.3.2\nDescription: long\n        text\n"},
                  {"Twisted-21.2.0-py3.9.EGG-INFO", "Name: Twisted\r\nVersion: 21.2.0\r\n"}},
                 {kSetInstalled[0], kSetInstalled[1], kSetInstalled[2], "已安装: Twisted 21.2.0"}},
    ContentsCase{"found by the folder's name, letter case aside; name and version from the metadata",
                 {{"SCRAPY-0.dist-info\\METADATA", "Metadata-Version: 2.1\nname: Scrapy\nVERSION: 2.11.0\n"},
                  {"Cryptography-3.3.2.0.dist-info\\METADATA", "Name: CRYPTOGRAPHY\nVersion: 3.3.2.0\n"},
                  {"pyopenssl-20.0.1.dist-info\\METADATA", "Name: PyOpenSSL\nVersion: 0!20.0.1\n"},
                  {"twisted-21.2.dist-info\\METADATA", "Name: Twisted\nVersion: 21.2\n"}},
                 {"已安装: Scrapy 2.11.0", "已安装: CRYPTOGRAPHY 3.3.2.0", "已安装: PyOpenSSL 0!20.0.1",
                  "已安装: Twisted 21.2"}},
    ContentsCase{"a folder named after another project, or whose metadata names another",
                 {{"other-2.11.0.dist-info\\METADATA", "Name: scrapy\nVersion: 2.11.0\n"},
                  {"cryptography-3.3.2.dist-info\\METADATA", "Name: other\nVersion: 3.3.2\n"},
                  kPyOpenSsl, kTwisted},
                 {"未安装: scrapy", "未安装: cryptography", kSetInstalled[2], kSetInstalled[3]}},
    ContentsCase{"two entries of one project, as an interrupted upgrade leaves them",
                 {kScrapy, kCryptography, kPyOpenSsl, kTwisted,
                  {"Twisted-22.10.0.dist-info\\METADATA", "Name: Twisted\nVersion: 22.10.0\n"}},
                 {kSetInstalled[0], kSetInstalled[1], kSetInstalled[2], "重复安装: twisted 21.2.0, 22.10.0"}},
    ContentsCase{"pip's leftover of an interrupted uninstall is passed over",
                 {kScrapy, kCryptography, kPyOpenSsl, kTwisted,
                  {"~wisted-22.10.0.dist-info\\METADATA", "Name: twisted\nVersion: 22.10.0\n"},
                  {"~ryptography-3.3.2.dist-info\\METADATA", "Name: cryptography\nVersion: 3.3.2\n"}},
                 kSetInstalled},
    ContentsCase{"what has no readable Name and Version is passed over",
                 {{"scrapy-2.11.0.dist-info\\METADATA", "Metadata-Version: 2.1\nName: scrapy\nSummary: no version\n"},
                  {"cryptography-3.3.2.dist-info\\METADATA", ""},
                  {"pyOpenSSL-20.0.1.dist-info\\", ""},
                  {"twisted-21.2.0.dist-info", "Name: twisted\nVersion: 21.2.0\n"}},
                 {"未安装: scrapy", "未安装: cryptography", "未安装: pyOpenSSL", "未安装: twisted"}},
    ContentsCase{"a METADATA of 1 MiB with its header first; fields in the description do not count",
                 {{"scrapy-2.11.0.dist-info\\METADATA", "Name: scrapy\nVersion: 2.11.0\n\n{1 MiB}"},
                  {"cryptography-41.0.7.dist-info\\METADATA", "Name: cryptography\n\nVersion: 3.3.2\n{1 MiB}"},
                  kPyOpenSsl, kTwisted},
                 {kSetInstalled[0], "未安装: cryptography", kSetInstalled[2], kSetInstalled[3]}},
    ContentsCase{"another version", {kScrapy, kPyOpenSsl, kTwisted,
                  {"cryptography-41.0.7.dist-info\\METADATA", "Name: cryptography\nVersion: 41.0.7\n"}},
                 {kSetInstalled[0], "版本不符: cryptography 41.0.7（要求 3.3.2）", kSetInstalled[2],
                  kSetInstalled[3]}},
    ContentsCase{"no Lib\\site-packages at all", {},
                 {"未安装: scrapy", "未安装: cryptography", "未安装: pyOpenSSL", "未安装: twisted"}}),
    CaseNumber());

TEST_F(PackageCheckRun, CheckOnAReadyMachineChangesNothing)
{
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    WriteInstalledSet(install_);
    const RawValue before = MachinePath();
    const FILETIME writtenBefore = EnvironmentKeyWritten();
    Sleep(20);
    ChildOptions options = Options();
    options.arguments = "/check";

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, "已在PATH中: " + install_,
                              "已在PATH中: " + install_ + "\\Scripts", kSetInstalledLines, kCheckPrompt}));
    EXPECT_EQ(MachinePath().data, before.data);
    const FILETIME writtenAfter = EnvironmentKeyWritten();
    EXPECT_EQ(CompareFileTime(&writtenAfter, &writtenBefore), 0) << "the environment key was written";
    EXPECT_EQ(listener.EnvironmentChanges(), 0);
    EXPECT_TRUE(NamesIn(temp_).empty());
    EXPECT_TRUE(Calls().empty()) << "a stand-in was started";
}

// A machine that is not ready, and what /check says of it.
struct NotReadyCase {
    const char* label;
    const char* arguments;
    bool registered;
    const wchar_t* path;  // the machine Path; "{dir}" is the installation
    bool scrapyThere;
    std::vector<std::string> lines;  // "{dir}" is the installation
};

class CheckOfAMachineNotReady : public PackageCheckRun, public testing::WithParamInterface<NotReadyCase> {};

TEST_P(CheckOfAMachineNotReady, SaysWhatIsMissingAndExitsWith2)
{
    const NotReadyCase& c = GetParam();
    if (c.registered) RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(FillInstallDirectory(c.path), REG_EXPAND_SZ));
    WriteInstalledSet(install_);
    if (!c.scrapyThere) DeleteFileA((SitePackages() + "\\scrapy-2.11.0.dist-info\\METADATA").c_str());
    const std::string logFile = work_ + "\\check.log";
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{dir}"), install_) + " /log \"" + logFile + "\"";
    const RawValue before = MachinePath();

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    std::vector<std::string> expected;
    for (const std::string& line : c.lines) expected.push_back(Replace(line, std::string("{dir}"), install_));
    EXPECT_EQ(run.exitCode, 2u) << c.label;
    EXPECT_EQ(run.out, Joined(expected)) << c.label;
    expected.push_back("退出代码: 2");
    EXPECT_EQ(LogAfterItsFirstLine(logFile), expected) << c.label;
    EXPECT_EQ(MachinePath().data, before.data) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckOfAMachineNotReady, testing::Values(
    NotReadyCase{"Scripts missing from Path", "/check /quiet", true, L"%SystemRoot%;{dir}", true,
                 {"Python 安装目录: {dir}", "已在PATH中: {dir}", "不在PATH中: {dir}\\Scripts", kSetInstalled[0],
                  kSetInstalled[1], kSetInstalled[2], kSetInstalled[3]}},
    NotReadyCase{"a package missing, with the closing prompt", "--CHECK", true,
                 L"{dir}\\;%SystemRoot%;{DIR}\\Scripts", false,
                 {"Python 安装目录: {dir}", "已在PATH中: {dir}", "已在PATH中: {dir}\\Scripts", "未安装: scrapy",
                  kSetInstalled[1], kSetInstalled[2], kSetInstalled[3], kCheckPrompt}},
    NotReadyCase{"nothing registered", "/check /quiet", false, L"{dir};{dir}\\Scripts", true,
                 {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改"}},
    NotReadyCase{"the /python one is not there", "/python {dir}\\Other /check /quiet", true, L"{dir};{dir}\\Scripts",
                 true, {"未找到指定的 Python: {dir}\\Other"}}),
    CaseNumber());

TEST_F(PackageCheckRun, CheckOfTheInstallationThatPythonNames)
{
    const std::string other = work_ + "\\Other";
    InstallStandIns(other);
    WriteInstalledSet(other);
    RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
             StringValue(Wide(other) + L";" + Wide(other) + L"\\Scripts", REG_EXPAND_SZ));
    ChildOptions options = Options();
    options.arguments = "/check /python \"" + other + "\" /quiet";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + other, "已在PATH中: " + other, "已在PATH中: " + other + "\\Scripts",
                              kSetInstalledLines}));
}

TEST_F(PackageCheckRun, ListIgnoresCheck)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/list";
    const ChildRun list = RunChild(options);
    options.arguments = "/list /check";
    const ChildRun both = RunChild(options);
    options.arguments = "--check /list";
    const ChildRun reversed = RunChild(options);

    EXPECT_EQ(list.exitCode, 0u);
    EXPECT_NE(list.out.find(Gbk(install_)), std::string::npos) << list.out;
    EXPECT_EQ(both.exitCode, 0u);
    EXPECT_EQ(both.out, list.out);
    EXPECT_EQ(reversed.out, list.out);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
