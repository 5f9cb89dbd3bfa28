// What a run and /check say about the packages of the installation, through
// pysetup.exe under Wine, with the stand-in pip writing a distribution's
// metadata where a real one would.
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/run_fixture.h"

#include "packages/requirements.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// Builds the smallest metadata a distribution can be recognised by: the Name and Version fields,
// then the blank line that ends the header. Both arguments go in as given, so Metadata("dup",
// "2.0") yields exactly the spelling that the expected package line must show.
std::string Metadata(const std::string& name, const std::string& version)
{
    return "Metadata-Version: 2.1\r\nName: " + name + "\r\nVersion: " + version + "\r\n\r\n";
}

// The tests here share one course: shape the registry and site-packages, start the program with
// RunChild, then compare its output, exit code and often its log. The registry must be written
// before the child starts, and any snapshot that is compared afterwards must be taken after the
// test's own writes.
class PackageCheckRun : public PysetupRunTest {
protected:
    // Only names the directory. It comes into being with the first Install, which is what lets a
    // case with no entries stand for an installation without it.
    std::string SitePackages() const { return install_ + "\\Lib\\site-packages"; }

    // Puts a file below site-packages, with entry as a relative path such as
    // "met-2.5.dist-info\\METADATA". No package code is written: the metadata alone makes a
    // project count as installed.
    void Install(const std::string& entry, const std::string& bytes) const
    {
        WriteFileMaking(SitePackages(), entry, bytes);
    }

    // Both directories of the installation in the machine Path, as a run
    // leaves them.
    void RegisterOnPath() const
    {
        // The type is REG_EXPAND_SZ, and the installation comes before its Scripts directory,
        // after the base path. Cases that expect the two "已在PATH中" lines need this call or a Path
        // of their own holding both directories.
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
                 StringValue(kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts",
                             REG_EXPAND_SZ));
    }

    // Gives the log without its first line, so that the rest can be compared with fixed text. An
    // empty log gives an empty list; without the check, erase would be called on end(), which is
    // undefined.
    std::vector<std::string> LogAfterItsFirstLine(const std::string& logFile) const
    {
        std::vector<std::string> lines = LogLines(ReadFileBytes(logFile));
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }
};

// Turns UTF-8 lines into the bytes the child prints: GBK, with CR LF after each line, the last
// included. Because of that final line end, Joined(a) + Joined(b) equals the joined bytes of both
// lists, which the comparisons below rely on. An empty list gives an empty string.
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
    // Expected in this order between the batch's closing line and the prompt, and again in the
    // log.
    std::vector<std::string> packageLines;
    // 0 when the four package lines all report an installed project, otherwise 2. The test also
    // builds the log's last line from it.
    DWORD exitCode;
};

// Joins the fixture to gtest's parameter interface, so that one test body can use both install_
// and GetParam().
class PackageLinesAfterTheBatch : public PackageCheckRun, public testing::WithParamInterface<RunCase> {};

TEST_P(PackageLinesAfterTheBatch, FollowTheBatchsLineAndDecideTheExitCode)
{
    const RunCase& c = GetParam();
    RegisterInstall(Wide(install_));
    // The entry's folder name comes from the case, but its metadata is fixed to cryptography
    // 41.0.7. A new row with another project in before would need this line changed too, or folder
    // and metadata would disagree.
    if (*c.before) Install(std::string(c.before) + ".dist-info\\METADATA", Metadata("cryptography", "41.0.7"));
    const std::string logFile = work_ + "\\run.log";
    ChildOptions options = Options();
    options.arguments = "/log \"" + logFile + "\"";
    // Set in every case, also to "" when no install is to fail. The value has to be the
    // requirement as the batch passes it, so the pinned one is "cryptography==3.3.2" and not the
    // bare name.
    options.setEnv["PYSETUP_STANDIN_FAIL_INSTALL"] = c.failedInstall;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    // The batch's own exit code is that of pip show: it does not see the failed install.
    const std::string batchEnd = Joined({"等待命令执行完成后继续"});
    // Everything after this line is compared exactly; what pip and the batch print before it is
    // left out of the comparison.
    const size_t at = run.out.find(batchEnd);
    // Has to stop the test here: npos plus the length of batchEnd would wrap round to a small
    // offset, and the comparison would run on an unrelated piece of the output.
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at + batchEnd.size()), Joined(c.packageLines) + Joined({kPrompt})) << c.label;
    const std::vector<std::string> logged = LogAfterItsFirstLine(logFile);
    // The log ends as the console does, with one more line: the exit code, which is not printed on
    // the console.
    std::vector<std::string> tail = c.packageLines;
    tail.push_back(kPrompt);
    tail.push_back("退出代码: " + std::to_string(c.exitCode));
    // Guards the iterator arithmetic below, since stepping back further than the log has lines is
    // undefined.
    ASSERT_GE(logged.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(logged.end() - tail.size(), logged.end()), tail) << c.label;
    // The count is the same in every row, so a failed install must not keep the batch's later
    // commands from running.
    EXPECT_EQ(Calls().size(), 7u) << c.label;
}

// kSetInstalled holds the lines for scrapy, cryptography, pyOpenSSL and twisted in that order, and
// a row replaces just the one its failure changes. In the third row the old 41.0.7 is still there
// after the failed install, so the line names both it and the 3.3.2 asked for. Labels hold blanks
// and commas, which gtest does not take in test names, so they are printed with a failure instead.
INSTANTIATE_TEST_SUITE_P(Table, PackageLinesAfterTheBatch, testing::Values(
    RunCase{"every install works", "", "", kSetInstalled, 0},
    RunCase{"pip install scrapy fails, pip show succeeds", "scrapy", "",
            {"未安装: scrapy", kSetInstalled[1], kSetInstalled[2], kSetInstalled[3]}, 2},
    RunCase{"an old version stays when its pinned install fails", "cryptography==3.3.2", "cryptography-41.0.7",
            {kSetInstalled[0], "版本不符: cryptography 41.0.7（要求 3.3.2）", kSetInstalled[2], kSetInstalled[3]},
            2}),
    CaseNumber());

// Nothing is registered, so the directory after the first label is empty and there is no
// site-packages to judge. The exact comparison proves that no package line slips in before the
// prompt.
TEST_F(PackageCheckRun, NoLinesWhereThereIsNoInstallationToLookIn)
{
    ChildOptions options = Options();
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", kPrompt}));
}

// The whole set is installed here, so package lines could have been given. The error must stand
// directly before the prompt, which leaves no room for them at the end.
TEST_F(PackageCheckRun, NoLinesWhenTheBatchCannotBeWritten)
{
    RegisterInstall(Wide(install_));
    WriteInstalledSet(install_);
    ChildOptions options = Options();
    // A TEMP that does not exist makes writing the batch fail before any command can run.
    options.setEnv["TEMP"] = work_ + "\\no such directory";
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 2u);
    const std::vector<std::string> lines = LogLines(Utf8FromGbk(run.out));
    // With fewer than two lines, lines.size() - 2 would wrap round and index far outside the
    // vector.
    ASSERT_GE(lines.size(), 2u) << run.out;
    // rfind with position 0 tests for a prefix; the wording of the error after it is left open.
    EXPECT_EQ(lines[lines.size() - 2].rfind("执行过程中发生错误: ", 0), 0u) << run.out;
    EXPECT_EQ(lines.back(), kPrompt);
}

// What a site-packages holds, and the package lines /check gives for it.
struct Entry {
    const char* path;  // below site-packages; "{1 MiB}" in the bytes stands for that much text
    // An empty string makes an empty file, unless the path ends in a backslash; then only the
    // directory is made and these bytes are not used.
    const char* bytes;
};

struct ContentsCase {
    const char* label;
    std::vector<Entry> entries;
    std::vector<std::string> lines;
};

class SitePackagesContents : public PackageCheckRun, public testing::WithParamInterface<ContentsCase> {};

// Each row is checked with Path already in order, so the packages alone decide the exit code.
TEST_P(SitePackagesContents, AreFoundAsImportlibFindsThem)
{
    const ContentsCase& c = GetParam();
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    for (const Entry& entry : c.entries) {
        // A trailing backslash asks for an empty folder. CreateDirectoryA makes only the last
        // level, so an earlier entry of the row must already have brought site-packages into
        // being. The path must not be empty, as back() needs a character.
        if (std::string(entry.path).back() == '\\') {
            CreateDirectoryA((SitePackages() + "\\" + entry.path).c_str(), nullptr);
            continue;
        }
        // The marker grows to 1,048,576 letters followed by a second Name and Version. A reader
        // that went on past the blank line ending the header would come upon these and could
        // report "other 9".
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
    // The exit code follows from the expected lines: 0 only if each begins with "已安装: ". A single
    // missing, wrong or duplicate project, such as "重复安装: twisted 21.2.0, 22.10.0", makes it 2.
    for (const std::string& line : c.lines) ready = ready && line.rfind("已安装: ", 0) == 0;
    EXPECT_EQ(run.exitCode, ready ? 0u : 2u) << c.label;
}

// These four together are a complete set and give exactly kSetInstalled. Rows leave one out and
// put their own variant in its place.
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
    // Both snapshots are taken after the fixture's own registry writes, so any difference later
    // comes from the child.
    const RawValue before = MachinePath();
    const FILETIME writtenBefore = EnvironmentKeyWritten();
    // Lets the system clock move on, so that a write by the child gets a later time than the
    // test's own. Within one clock tick the two could carry the same time and the write would go
    // unseen.
    Sleep(20);
    ChildOptions options = Options();
    options.arguments = "/check";

    // Has to exist before the child starts, or a broadcast sent during the run would be missed.
    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, "已在PATH中: " + install_,
                              "已在PATH中: " + install_ + "\\Scripts", kSetInstalledLines, kCheckPrompt}));
    // Equal data does not rule out that the same value was written again; the key's write time
    // below covers that case.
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
    // When false, neither Path nor packages are reported, even though both would be in order.
    bool registered;
    const wchar_t* path;  // the machine Path; "{dir}" is the installation
    // When false, scrapy's METADATA is deleted but its folder stays, and a folder without metadata
    // does not count as installed.
    bool scrapyThere;
    std::vector<std::string> lines;  // "{dir}" is the installation
};

class CheckOfAMachineNotReady : public PackageCheckRun, public testing::WithParamInterface<NotReadyCase> {};

TEST_P(CheckOfAMachineNotReady, SaysWhatIsMissingAndExitsWith2)
{
    const NotReadyCase& c = GetParam();
    if (c.registered) RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(FillInstallDirectory(c.path), REG_EXPAND_SZ));
    // Written in every row, also for an unregistered installation, so that absent package lines
    // come from the program's decision and not from an empty site-packages.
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
    // No batch runs here, so the whole log after its first line is compared and not just its tail.
    // It equals the console output plus the exit code line.
    EXPECT_EQ(LogAfterItsFirstLine(logFile), expected) << c.label;
    EXPECT_EQ(MachinePath().data, before.data) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
}

// The prompt is expected only in the row without /quiet. That row also writes the option as
// "--CHECK" and the directory with a trailing backslash, and both must be accepted. The last two
// rows end early: without an installation to look in, there are no lines about Path or packages,
// though the set is on disk and both directories are on Path.
INSTANTIATE_TEST_SUITE_P(Table, CheckOfAMachineNotReady, testing::Values(
    NotReadyCase{"Scripts missing from Path", "/check /quiet", true, L"%SystemRoot%;{dir}", true,
                 {"Python 安装目录: {dir}", "已在PATH中: {dir}", "不在PATH中: {dir}\\Scripts", kSetInstalled[0],
                  kSetInstalled[1], kSetInstalled[2], kSetInstalled[3]}},
    NotReadyCase{"a package missing, with the closing prompt", "--CHECK", true,
                 L"{dir}\\;%SystemRoot%;{DIR}\\Scripts", false,
                 {"Python 安装目录: {dir}", "已在PATH中: {dir}", "已在PATH中: {dir}\\Scripts", "未安装: scrapy",
                  kSetInstalled[1], kSetInstalled[2], kSetInstalled[3], kCheckPrompt}},
    // Both lines, also when the first already decided the verdict.
    NotReadyCase{"neither directory on Path", "/check /quiet", true, L"%SystemRoot%", true,
                 {"Python 安装目录: {dir}", "不在PATH中: {dir}", "不在PATH中: {dir}\\Scripts", kSetInstalled[0],
                  kSetInstalled[1], kSetInstalled[2], kSetInstalled[3]}},
    NotReadyCase{"nothing registered", "/check /quiet", false, L"{dir};{dir}\\Scripts", true,
                 {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改"}},
    NotReadyCase{"the /python one is not there", "/python {dir}\\Other /check /quiet", true, L"{dir};{dir}\\Scripts",
                 true, {"未找到指定的 Python: {dir}\\Other"}}),
    CaseNumber());

TEST_F(PackageCheckRun, CheckOfTheInstallationThatPythonNames)
{
    // This one is on Path and has the set, but is not registered. The registered install_ has
    // neither, so looking at the wrong one for any of the lines would change the output and give
    // exit code 2.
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

// The registered installation is off Path and has no packages, so /check alone would exit with 2.
// Exit code 0 with the same output shows that /list wins.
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
    // Makes sure the listing has content, as the equalities below would also hold for three empty
    // outputs.
    EXPECT_NE(list.out.find(Gbk(install_)), std::string::npos) << list.out;
    EXPECT_EQ(both.exitCode, 0u);
    EXPECT_EQ(both.out, list.out);
    EXPECT_EQ(reversed.out, list.out);
    EXPECT_TRUE(Calls().empty());
}

// pip did what the batch says, and what it installed last breaks what it
// installed first: scrapy's metadata asks for newer versions of two of the
// pins. Both lines follow the package lines, on the console and in the log.
TEST_F(PackageCheckRun, DefaultRunSaysWhatTheSetsOwnRequirementsLack)
{
    RegisterInstall(Wide(install_));
    const std::string requires = work_ + "\\requires.txt";
    WriteFileMaking(work_, "requires.txt",
                    "scrapy\tcryptography>=36.0.0\r\nscrapy\tpyOpenSSL>=21.0.0\r\nscrapy\tTwisted>=18.9.0\r\n");
    const std::string logFile = work_ + "\\run.log";
    ChildOptions options = Options();
    options.arguments = "/log \"" + logFile + "\"";
    options.setEnv["PYSETUP_STANDIN_REQUIRES"] = requires;

    const ChildRun run = RunChild(options);

    // The installed 3.3.2 is below 36.0.0 and 20.0.1 is below 21.0.0, so each gives a line.
    // Twisted 21.2.0 meets >=18.9.0 and gives none. The four packages themselves are as asked for,
    // so the exit code 2 comes from these two lines alone.
    const std::vector<std::string> lines = {
        kSetInstalled[0], kSetInstalled[1], kSetInstalled[2], kSetInstalled[3],
        "依赖版本不符: scrapy 2.11.0 需要 cryptography>=36.0.0（已安装 3.3.2）",
        "依赖版本不符: scrapy 2.11.0 需要 pyOpenSSL>=21.0.0（已安装 20.0.1）"};
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "");
    const std::string batchEnd = Joined({"等待命令执行完成后继续"});
    const size_t at = run.out.find(batchEnd);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at + batchEnd.size()), Joined(lines) + Joined({kPrompt})) << Utf8FromGbk(run.out);
    std::vector<std::string> tail = lines;
    tail.push_back(kPrompt);
    tail.push_back("退出代码: 2");
    const std::vector<std::string> logged = LogAfterItsFirstLine(logFile);
    ASSERT_GE(logged.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(logged.end() - tail.size(), logged.end()), tail);
    // The batch is the same, byte for byte.
    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), ExpectedBatch());
}

// A hyphenated project goes through the stand-in pip as through pip: its
// folder named with "_", found by its name.
TEST_F(PackageCheckRun, HyphenatedProjectIsFoundAfterTheBatch)
{
    RegisterInstall(Wide(install_));
    WriteFileMaking(work_, "course.txt", "scikit-learn>=1.3,<1.5\r\n");
    // joblib is not in the course's file and nothing installs it, which gives the second line and
    // exit code 2.
    WriteFileMaking(work_, "requires.txt", "scikit-learn\tjoblib>=1.2.0\r\n");
    ChildOptions options = Options();
    options.arguments = "/quiet /requirements course.txt";
    options.setEnv["PYSETUP_STANDIN_REQUIRES"] = work_ + "\\requires.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(NamesIn(SitePackages()).count("scikit_learn-1.3.dist-info")) << Utf8FromGbk(run.out);
    // With /quiet no prompt follows, so the output must end in exactly these lines; what the batch
    // printed before them is not compared.
    const std::string lines = Joined({"已安装: scikit-learn 1.3", "依赖缺失: scikit-learn 1.3 需要 joblib>=1.2.0"});
    ASSERT_GE(run.out.size(), lines.size());
    EXPECT_EQ(run.out.substr(run.out.size() - lines.size()), lines) << Utf8FromGbk(run.out);
}

// Every row of the clause table that a requirements file may hold, as one
// project each: /check says of each what packaging says, and exits with 2
// for the rows not met.
TEST_F(PackageCheckRun, ClausesOfAFileAreJudgedAsPackagingJudgesThem)
{
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    std::string file;
    std::vector<std::string> expected = {"Python 安装目录: " + install_, "已在PATH中: " + install_,
                                         "已在PATH中: " + install_ + "\\Scripts"};
    // rows numbers the projects and unmet counts the rows expected to fail.
    size_t rows = 0, unmet = 0;
    std::string firstRequirement;
    for (const std::string& line : LogLines(ReadFileBytes(ProgramDirectory() + "\\version_clauses.txt"))) {
        const std::vector<std::string> row = Fields(line, 4);
        if (line.empty() || line[0] == '#' || row[0] == "refused") continue;
        // Each row gets a project of its own, since two versions under one name would be reported
        // as a duplicate. The number is taken before the next check, so a row skipped there leaves
        // a gap, which does no harm: the file, the folder and the expected line all use the same
        // name.
        const std::string project = "p" + std::to_string(++rows);
        const std::string requirement = project + row[2];
        // Clauses that the parser refuses cannot stand in a requirements file, so the row is left
        // out of both the file and the expected lines.
        if (!ParseRequirementsFile(requirement).refusal.empty()) continue;
        if (firstRequirement.empty()) firstRequirement = requirement;
        file += requirement + "\r\n";
        Install(project + "-" + row[1] + ".dist-info\\METADATA", Metadata(project, row[1]));
        // The clauses as the line shows them: without blanks; a lone "=="
        // as its version alone.
        std::string shown;
        for (char c : row[2])
            if (c != ' ') shown += c;
        // "== 1.0" has become "==1.0" and is shown as "1.0". "===1.0" keeps its operator because
        // its third character is "=", and "==1.0,!=2" keeps it because of the comma.
        if (shown.rfind("==", 0) == 0 && shown.find(',') == std::string::npos && shown[2] != '=') shown.erase(0, 2);
        expected.push_back(row[0] == "met" ? "已安装: " + project + " " + row[1]
                                           : "版本不符: " + project + " " + row[1] + "（要求 " + shown + "）");
        unmet += row[0] == "unmet";
    }
    // Keeps the test from passing on a table that was not found or has shrunk. The three opening
    // lines are counted in, so at least 58 projects must remain, and at least 21 of them unmet.
    ASSERT_GT(expected.size(), 60u);
    ASSERT_GT(unmet, 20u);
    WriteFileMaking(work_, "course.txt", file);
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements course.txt";

    const ChildRun check = RunChild(options);

    EXPECT_EQ(check.exitCode, 2u);
    EXPECT_EQ(WithoutListDigest(check.out), Joined(expected)) << Utf8FromGbk(check.out);

    // A run whose install fails, as on the machine where an older version
    // was left: the same lines after the batch.
    options.arguments = "/quiet /requirements course.txt";
    options.setEnv["PYSETUP_STANDIN_FAIL_INSTALL"] = firstRequirement;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    // Drops the installation line and the two Path lines, which come before the batch in a run and
    // are not part of its end.
    const std::string packageLines = Joined(std::vector<std::string>(expected.begin() + 3, expected.end()));
    // The subtraction below would wrap round if the output were shorter than the lines looked for.
    ASSERT_GE(run.out.size(), packageLines.size());
    EXPECT_EQ(run.out.substr(run.out.size() - packageLines.size()), packageLines) << Utf8FromGbk(run.out);
}

// The requirements of what the file names, and theirs, as pip check judges
// them: each line once, depth first in the order found.
TEST_F(PackageCheckRun, CheckFollowsWhatThePackagesRequire)
{
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    // The extra is written "Fast" here and "fast" in app's marker; the expected fast-lib line
    // shows that letter case does not matter.
    WriteFileMaking(work_, "course.txt", "app[Fast]\r\nloop-a\r\n");
    // A header longer than the first read of the file: its last fields
    // count as its first do.
    std::string longHeader;
    // Adds up to 20,290 bytes of header, and all of app's Requires-Dist fields come after it.
    for (int i = 0; i < 400; ++i) longHeader += "Classifier: Programming Language :: Python :: " + std::to_string(i) + "\r\n";
    // The markers decide what is looked for. On Python 3.11 and Windows, old-python and linux-only
    // drop out, while new-python stays. The course asks for the extra fast, so fast-lib counts and
    // socks-lib does not. The platform_release line gives no output, although nothing named
    // unknowable is installed. met 2.5 satisfies its parenthesised clause, and missing-lib stands
    // twice but is reported once.
    Install("app-1.0.dist-info\\METADATA",
            "Metadata-Version: 2.1\r\nName: app\r\nVersion: 1.0\r\n" + longHeader +
                "Requires-Dist: missing-lib>=1\r\n"
                "Requires-Dist: met (>=2.0)\r\n"
                "Requires-Dist: old-python<1 ; python_version < \"3.0\"\r\n"
                "Requires-Dist: linux-only ; sys_platform == \"linux\"\r\n"
                "Requires-Dist: new-python>=9 ; python_version >= \"3.8\" and platform_machine in \"AMD64 x86 ARM64\"\r\n"
                "Requires-Dist: socks-lib ; extra == \"socks\"\r\n"
                "Requires-Dist: fast-lib>=2 ; extra == \"fast\"\r\n"
                "Requires-Dist: unknowable ; platform_release >= \"10\"\r\n"
                "Requires-Dist: mid[deep]\r\n"
                "Requires-Dist: eggy\r\n"
                "Requires-Dist: missing-lib>=1\r\n\r\n" +
                std::string(8192, 'd'));
    Install("met-2.5.dist-info\\METADATA", Metadata("met", "2.5"));
    // The folder has "_" where the requirement has "-", and it must still be found. Version 1.0 is
    // below the 9 asked for.
    Install("new_python-1.0.dist-info\\METADATA", Metadata("new-python", "1.0"));
    Install("fast_lib-1.5.dist-info\\METADATA", Metadata("fast-lib", "1.5"));
    // deep is required only under the extra that app asks for with mid[deep], so extras have to be
    // carried along from one package to the next.
    Install("mid-1.0.dist-info\\METADATA",
            "Name: mid\r\nVersion: 1.0\r\nRequires-Dist: deep>=3 ; extra == 'deep'\r\n\r\n");
    // Version 2.0 does not meet mid's >=3, yet its own requirements are still followed: bottom is
    // reported missing.
    Install("deep-2.0.dist-info\\METADATA", "Name: deep\r\nVersion: 2.0\r\nRequires-Dist: bottom\r\n\r\n");
    Install("eggy-0.9-py3.11.egg-info\\PKG-INFO", "Metadata-Version: 1.2\r\nName: eggy\r\nVersion: 0.9\r\n\r\n");
    // six stands before any section and is met by 1.16.0. PySocks needs an extra nobody asks for.
    // The section with a marker and no extra applies on Windows, so colorama is reported missing.
    Install("eggy-0.9-py3.11.egg-info\\requires.txt",
            "six>=1.16\r\n\r\n[socks]\r\nPySocks\r\n\r\n[:sys_platform == \"win32\"]\r\ncolorama\r\n");
    Install("six-1.16.0.dist-info\\METADATA", Metadata("six", "1.16.0"));
    // Two that require each other: each read once.
    Install("loop_a-1.0.dist-info\\METADATA", "Name: loop-a\r\nVersion: 1.0\r\nRequires-Dist: loop-b>=1\r\n\r\n");
    // loop-a 1.0 gets its loop-b>=1, but loop-b asks for loop-a>=2 and gets a line. The walk has
    // to stop at loop-a, which it has already read, or it would never end.
    Install("loop_b-1.0.dist-info\\METADATA", "Name: loop-b\r\nVersion: 1.0\r\nRequires-Dist: loop-a>=2\r\n\r\n");
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    // The projects named in the file come first, then what they lack. The line for deep stands
    // between those for mid and eggy, which shows the order is depth first: mid is followed to its
    // end before app's next requirement is taken up.
    EXPECT_EQ(WithoutListDigest(run.out), Joined({"Python 安装目录: " + install_, "已在PATH中: " + install_,
                               "已在PATH中: " + install_ + "\\Scripts", "已安装: app 1.0", "已安装: loop-a 1.0",
                               "依赖缺失: app 1.0 需要 missing-lib>=1",
                               "依赖版本不符: app 1.0 需要 new-python>=9（已安装 1.0）",
                               "依赖版本不符: app 1.0 需要 fast-lib>=2（已安装 1.5）",
                               "依赖版本不符: mid 1.0 需要 deep>=3（已安装 2.0）",
                               "依赖缺失: deep 2.0 需要 bottom",
                               "依赖缺失: eggy 0.9 需要 colorama",
                               "依赖版本不符: loop-b 1.0 需要 loop-a>=2（已安装 1.0）"}))
        << Utf8FromGbk(run.out);
}

// What /check says of a course's file over a site-packages, after its
// three lines about the installation and Path.
struct WalkCase {
    const char* label;
    // The bytes of the requirements file, line ends included.
    const char* course;
    std::vector<std::pair<std::string, std::string>> entries;  // below site-packages: path, bytes
    // Lines for the file's own projects first, then those for unmet dependencies. No output line
    // is left unchecked, so a dependency that must stay silent is tested simply by not being
    // listed.
    std::vector<std::string> lines;
};

class CheckedWalk : public PackageCheckRun, public testing::WithParamInterface<WalkCase> {};

TEST_P(CheckedWalk, SaysWhatPipCheckSays)
{
    const WalkCase& c = GetParam();
    RegisterInstall(Wide(install_));
    RegisterOnPath();
    WriteFileMaking(work_, "course.txt", c.course);
    for (const auto& [entry, bytes] : c.entries) Install(entry, bytes);
    ChildOptions options = Options();
    options.arguments = "/check /quiet /requirements course.txt";

    const ChildRun run = RunChild(options);

    std::vector<std::string> lines = {"Python 安装目录: " + install_, "已在PATH中: " + install_,
                                      "已在PATH中: " + install_ + "\\Scripts"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(WithoutListDigest(run.out), Joined(lines)) << c.label << "\n" << Utf8FromGbk(run.out);
    // Dependency lines begin with "依赖", so a single one makes the exit code 2 even when each
    // project the file names is installed.
    const bool ready = std::all_of(c.lines.begin(), c.lines.end(),
                                   [](const std::string& line) { return line.rfind("已安装: ", 0) == 0; });
    EXPECT_EQ(run.exitCode, ready ? 0u : 2u) << c.label;
}

// In the row with the extra and marker, os_name is "nt" on Windows and "and" binds tighter than
// "or", so the marker without parentheses would be true and sockslib reported missing. The folded
// field is joined with one blank, hence "folded (>=2.0)". Of the doubled projects, dup 1.0 fails
// >=2 and pud 2.0 fails <2, so one failing copy is enough and the line lists both versions. twice
// has no clause to fail, and neither gone-one nor gone-two is mentioned.
INSTANTIATE_TEST_SUITE_P(Table, CheckedWalk, testing::Values(
    // importlib.metadata takes an egg-info folder's PKG-INFO fields first,
    // its requires.txt only when PKG-INFO names none.
    WalkCase{"an egg-info folder's PKG-INFO alone", "eggy\r\n",
             {{"eggy-1.0.egg-info\\PKG-INFO", "Metadata-Version: 1.2\nName: eggy\nVersion: 1.0\nRequires-Dist: foo\n\n"}},
             {"已安装: eggy 1.0", "依赖缺失: eggy 1.0 需要 foo"}},
    WalkCase{"an egg-info folder's PKG-INFO before its requires.txt", "eggy\r\n",
             {{"eggy-1.0.egg-info\\PKG-INFO", "Metadata-Version: 1.2\nName: eggy\nVersion: 1.0\nRequires-Dist: foo\n\n"},
              {"eggy-1.0.egg-info\\requires.txt", "bar\n"}},
             {"已安装: eggy 1.0", "依赖缺失: eggy 1.0 需要 foo"}},
    WalkCase{"an egg-info folder's requires.txt when PKG-INFO names nothing", "eggy\r\n",
             {{"eggy-1.0.egg-info\\PKG-INFO", "Metadata-Version: 1.2\nName: eggy\nVersion: 1.0\n\n"},
              {"eggy-1.0.egg-info\\requires.txt", "bar\n"}},
             {"已安装: eggy 1.0", "依赖缺失: eggy 1.0 需要 bar"}},
    // A section's marker stands in parentheses before its extra: without
    // them, "or" would let the line apply with no extra asked for.
    WalkCase{"a requires.txt section of an extra and a marker", "eggy\r\n",
             {{"eggy-1.0.egg-info\\PKG-INFO", "Metadata-Version: 1.2\nName: eggy\nVersion: 1.0\n\n"},
              {"eggy-1.0.egg-info\\requires.txt", "[socks:os_name == \"nt\" or sys_platform == \"linux\"]\nsockslib\n"}},
             {"已安装: eggy 1.0"}},
    WalkCase{"a Requires-Dist folded onto a second line", "app\r\n",
             {{"app-1.0.dist-info\\METADATA", "Name: app\nVersion: 1.0\nRequires-Dist: folded\n  (>=2.0)\n\n"},
              {"folded-1.0.dist-info\\METADATA", Metadata("folded", "1.0")}},
             {"已安装: app 1.0", "依赖版本不符: app 1.0 需要 folded (>=2.0)（已安装 1.0）"}},
    // Two entries of one project: every one judged, neither read further.
    WalkCase{"a dependency installed twice", "app\r\n",
             {{"app-1.0.dist-info\\METADATA", "Name: app\nVersion: 1.0\nRequires-Dist: dup>=2\nRequires-Dist: pud<2\n"
                                             "Requires-Dist: twice\n\n"},
              {"dup-1.0.dist-info\\METADATA", Metadata("dup", "1.0")},
              {"dup-2.0.dist-info\\METADATA", Metadata("dup", "2.0")},
              {"pud-1.0.dist-info\\METADATA", Metadata("pud", "1.0")},
              {"pud-2.0.dist-info\\METADATA", Metadata("pud", "2.0")},
              {"twice-1.0.dist-info\\METADATA", "Name: twice\nVersion: 1.0\nRequires-Dist: gone-one\n\n"},
              {"twice-2.0.dist-info\\METADATA", "Name: twice\nVersion: 2.0\nRequires-Dist: gone-two\n\n"}},
             {"已安装: app 1.0", "依赖版本不符: app 1.0 需要 dup>=2（已安装 1.0, 2.0）",
              "依赖版本不符: app 1.0 需要 pud<2（已安装 1.0, 2.0）"}},
    // The stand-in python.exe is CPython 3.11.4, final, in a 32-bit process
    // on 64-bit Windows: python_version 3.11, python_full_version 3.11.4,
    // platform_machine AMD64, so that none of b, c and d is looked for.
    WalkCase{"markers of the installation", "a\r\nb ; platform_machine != 'AMD64'\r\n"
             "c ; python_version != '3.11'\r\nd ; python_full_version != '3.11.4'\r\n",
             {{"a-1.0.dist-info\\METADATA", Metadata("a", "1.0")}},
             {"已安装: a 1.0"}}),
    CaseNumber());

}  // namespace
