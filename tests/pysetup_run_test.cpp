// pysetup.exe started as a process under Wine, against the prefix's real
// registry, with a stand-in Python installation that records what the
// setup script asked of it.
#include "app/setup_script.h"
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/dos_devices.h"
#include "support/run_fixture.h"
#include "support/script_output.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

TEST_F(PysetupRunTest, RegistersBothDirectoriesRunsTheScriptAndWaitsForIt)
{
    RegisterInstall(Wide(install_ + "\\"));
    std::ofstream(temp_ + "\\command.cmd", std::ios::binary) << std::string(2000, '#');
    // What a Downloads folder may hold beside the tool: cmd must never run
    // these, though it is the directory the tool was started from.
    const std::string standIns = ProgramDirectory() + "\\standin";
    fs::copy_file(standIns + "\\python.exe", work_ + "\\python.exe");
    fs::copy_file(standIns + "\\pip.exe", work_ + "\\pip.exe");
    std::ofstream(work_ + "\\pip.cmd", std::ios::binary)
        << "@echo planted pip.cmd %*>>\"%PYSETUP_STANDIN_LOG%\"\r\n";
    ChildOptions options = Options();
    // The last command of the script records its call only after a delay
    // longer than the program's pause: it is there only if the program waited.
    options.setEnv["PYSETUP_STANDIN_DELAY_MS"] = "2500";

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_,
                              "新路径已成功添加到PATH中",
                              "新路径已成功添加到PATH中",
                              "命令正在执行...",
                              "等待命令执行完成后继续",
                              kSetInstalledLines,
                              "配置完成，按Enter退出..."}));
    // The same first line, byte for byte, as a GBK console expects it.
    EXPECT_EQ(run.out.substr(0, 17), "Python \xB0\xB2\xD7\xB0\xC4\xBF\xC2\xBC: ");

    const RawValue path = MachinePath();
    EXPECT_EQ(path.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(TextOf(path), kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts");
    EXPECT_EQ(listener.EnvironmentChanges(), 2);

    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), ExpectedBatch());

    // The batch runs in the installation directory, with cmd told not to
    // search its current directory for programs.
    const std::string pip = install_ + "\\Scripts\\pip.exe";
    const std::vector<Call> expected = {
        {pip, std::string("config set global.index-url ") + PackageIndexUrl, install_, "1"},
        {install_ + "\\python.exe", "-m pip install --upgrade pip", install_, "1"},
        {pip, "install scrapy", install_, "1"},
        {pip, "install cryptography==3.3.2", install_, "1"},
        {pip, "install pyOpenSSL==20.0.1", install_, "1"},
        {pip, "install twisted==21.2.0", install_, "1"},
        {pip, "show cryptography pyOpenSSL twisted", install_, "1"},
    };
    EXPECT_EQ(Calls(), expected);
}

TEST_F(PysetupRunTest, BatchThatEndsWithAnErrorIsReportedAndTheRunCountsAsUndone)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    // The script's last command fails; the batch ends with its code.
    options.setEnv["PYSETUP_STANDIN_FAIL"] = "show";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, "新路径已成功添加到PATH中", "新路径已成功添加到PATH中",
                              "命令正在执行...", "等待命令执行完成后继续", "批处理未成功完成，退出代码: 3",
                              kSetInstalledLines, "配置完成，按Enter退出..."}));
    EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(PysetupRunTest, BatchFileIsHeldUnchangeableWhileTheBatchRuns)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv["PYSETUP_STANDIN_DELAY_MS"] = "2500";
    const std::string batch = temp_ + "\\command.cmd";
    bool reached = false;
    HANDLE writer = INVALID_HANDLE_VALUE;
    BOOL deleted = TRUE;
    BOOL replaced = TRUE;
    options.beforeInputEnds = [&](const std::function<std::string()>&) {
        // Six commands have run; the last one is still waiting.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (Calls().size() < 6 && GetTickCount64() < deadline) Sleep(20);
        reached = Calls().size() == 6;
        writer = CreateFileA(batch.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        deleted = DeleteFileA(batch.c_str());
        std::ofstream(work_ + "\\other.cmd", std::ios::binary) << "echo other\r\n";
        replaced = MoveFileExA((work_ + "\\other.cmd").c_str(), batch.c_str(), MOVEFILE_REPLACE_EXISTING);
    };

    const ChildRun run = RunChild(options);

    ASSERT_TRUE(reached) << run.out;
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing while cmd reads it";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Calls().size(), 7u);
    EXPECT_EQ(ReadFileBytes(batch), ExpectedBatch());
    // Let go of once the batch has ended.
    HANDLE afterwards = CreateFileA(batch.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(afterwards, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(afterwards);
}

// A link planted at the batch file's name, to a file of someone else's.
struct PlantedLinkCase {
    const char* label;
    bool symbolic;  // else a hard link
};

class PlantedLinkTest : public PysetupRunTest, public testing::WithParamInterface<PlantedLinkCase> {};

TEST_P(PlantedLinkTest, IsReplacedAndWhatItPointsAtIsLeftAlone)
{
    const PlantedLinkCase& c = GetParam();
    const std::string victim = work_ + "\\victim.txt";
    const std::string victimBytes = "someone else's file\r\n";
    std::ofstream(victim, std::ios::binary) << victimBytes;
    if (c.symbolic)
        ASSERT_TRUE(PlantSymbolicLink(temp_, "command.cmd", "../victim.txt"));
    else
        ASSERT_TRUE(CreateHardLinkA((temp_ + "\\command.cmd").c_str(), victim.c_str(), nullptr)) << GetLastError();
    ASSERT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), victimBytes) << "the link must lead to the victim";
    RegisterInstall(Wide(install_));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(ReadFileBytes(victim), victimBytes) << c.label;
    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), ExpectedBatch()) << c.label;
    EXPECT_EQ(NamesIn(temp_), std::set<std::string>{"command.cmd"}) << c.label;
    EXPECT_EQ(Calls().size(), 7u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedLinkTest, testing::Values(
    PlantedLinkCase{"a symbolic link", true},
    PlantedLinkCase{"a hard link", false}),
    CaseNumber());

// How the machine Path looks before a run and after it; "{dir}" stands for
// the installation directory, "{DIR}" for it in capitals.
struct PathCase {
    const char* label;
    bool exists;
    DWORD type;
    const wchar_t* before;
    const wchar_t* after;
    const char* firstLine;
    const char* secondLine;
    int broadcasts;
};

class PathUpdateTest : public PysetupRunTest, public testing::WithParamInterface<PathCase> {
protected:
    std::wstring Fill(const wchar_t* text) const { return FillInstallDirectory(text); }
};

TEST_P(PathUpdateTest, AppendsWhatIsMissingAndKeepsTheRest)
{
    const PathCase& c = GetParam();
    RawValue before;
    if (c.exists) before = StringValue(Fill(c.before), c.type);
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", before);
    RegisterInstall(Wide(install_));

    BroadcastListener listener;
    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, c.firstLine, c.secondLine, "命令正在执行...",
                              "等待命令执行完成后继续", kSetInstalledLines, "配置完成，按Enter退出..."}))
        << c.label;
    const RawValue after = MachinePath();
    EXPECT_EQ(TextOf(after), Fill(c.after)) << c.label;
    EXPECT_EQ(after.type, c.exists ? c.type : static_cast<DWORD>(REG_EXPAND_SZ)) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), c.broadcasts) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, PathUpdateTest, testing::Values(
    PathCase{"both present, in other letter case and with a trailing backslash", true, REG_EXPAND_SZ,
             L"{DIR}\\;%SystemRoot%;{dir}\\scripts", L"{DIR}\\;%SystemRoot%;{dir}\\scripts",
             kPresent, kPresent, 0},
    PathCase{"only Scripts present: its parent is still appended", true, REG_EXPAND_SZ,
             L"%SystemRoot%;{dir}\\Scripts", L"%SystemRoot%;{dir}\\Scripts;{dir}", kAdded, kPresent, 1},
    PathCase{"a trailing separator is not doubled", true, REG_EXPAND_SZ,
             L"%SystemRoot%;", L"%SystemRoot%;{dir};{dir}\\Scripts", kAdded, kAdded, 2},
    PathCase{"missing: created as REG_EXPAND_SZ with no empty entry", false, REG_NONE,
             L"", L"{dir};{dir}\\Scripts", kAdded, kAdded, 2},
    PathCase{"empty", true, REG_EXPAND_SZ, L"", L"{dir};{dir}\\Scripts", kAdded, kAdded, 2},
    PathCase{"REG_SZ stays REG_SZ", true, REG_SZ,
             L"C:\\Windows", L"C:\\Windows;{dir};{dir}\\Scripts", kAdded, kAdded, 2},
    PathCase{"characters outside the code page and references are kept", true, REG_EXPAND_SZ,
             L"C:\\\u0E01\u0E02;%SystemRoot%\\system32;%ProgramFiles%\\Tool",
             L"C:\\\u0E01\u0E02;%SystemRoot%\\system32;%ProgramFiles%\\Tool;{dir};{dir}\\Scripts",
             kAdded, kAdded, 2}),
    CaseNumber());

TEST_F(PysetupRunTest, PathThatWouldPassTheLimitIsLeftAsItIs)
{
    RegisterInstall(Wide(install_));
    // Room for exactly the first directory: 32,767 characters with it.
    const std::wstring head = L"C:\\";
    const std::wstring before = head + std::wstring(32767 - head.size() - 1 - install_.size(), L'x');
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(before, REG_EXPAND_SZ));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 2u) << "Scripts was not added";
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, "PATH 过长，未添加: " + install_ + "\\Scripts",
                              "命令正在执行...", "等待命令执行完成后继续", kSetInstalledLines,
                              "配置完成，按Enter退出..."}));
    EXPECT_EQ(TextOf(MachinePath()), before + L";" + Wide(install_));
    EXPECT_EQ(TextOf(MachinePath()).size(), 32767u);
}

TEST_F(PysetupRunTest, PathOfAnotherTypeEndsTheRunWithAReport)
{
    RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", DwordValue(42));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_}));
    EXPECT_TRUE(std::regex_match(run.err, std::regex(
        "Exception ERegistryException in module pysetup\\.exe at [0-9A-F]{8}\\.\r\n"
        "Invalid data type for 'Path'\\.\r\n\r\n")))
        << run.err;
    EXPECT_EQ(MachinePath().data, DwordValue(42).data);
    EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd"));
}

TEST_F(PysetupRunTest, MissingStandardOutputEndsTheRunBeforePathIsTouched)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.noStandardOutput = true;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(
        "Exception EInOutError in module pysetup\\.exe at [0-9A-F]{8}\\.\r\nI/O error 105\\.\r\n\r\n")))
        << run.err;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd"));
}

TEST_F(PysetupRunTest, EnvironmentKeyThatDoesNotOpenIsReportedAndPathIsLeftAlone)
{
    RegisterInstall(Wide(install_));
    RawValue before;
    {
        // Wine gives every program full access to HKLM; an empty access list
        // on the key refuses the open as Windows refuses a user who is not
        // an administrator.
        DeniedKey environment(HKEY_LOCAL_MACHINE, kEnvironmentKey);
        ASSERT_TRUE(environment.denied());
        HKEY probe = nullptr;
        ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_READ | KEY_WRITE, &probe),
                  ERROR_SUCCESS);

        const ChildRun run = RunChild(Options());

        const char notOpen[] = "无法打开系统环境变量，PATH 未修改（需要管理员权限）";
        EXPECT_EQ(run.exitCode, 2u);
        EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, notOpen, notOpen, "命令正在执行...",
                                  "等待命令执行完成后继续", kSetInstalledLines, "配置完成，按Enter退出..."}));
    }
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_EQ(Calls().size(), 7u) << "the script still finds the installation";
}

// What the registry holds ("{work}" is the test's directory) and what the
// program makes of it.
struct LocatedCase {
    const char* label;
    const char* registered;  // UTF-8
    const char* shown;       // after "Python 安装目录: "
    const char* firstEntry;  // appended to Path
    const char* secondEntry;
};

class LocatedDirectoryTest : public PysetupRunTest, public testing::WithParamInterface<LocatedCase> {
protected:
    std::string Fill(const char* text) const
    {
        return Replace(std::string(text), std::string("{work}"), work_);
    }
};

TEST_P(LocatedDirectoryTest, TrimsOneBackslashAndRegistersAbsoluteDirectories)
{
    const LocatedCase& c = GetParam();
    InstallStandIns(Wide(Fill(c.firstEntry)));
    RegisterInstall(Wide(Fill(c.registered)));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + Fill(c.shown), kAdded, kAdded, "命令正在执行...",
                              "等待命令执行完成后继续", kSetInstalledLines, "配置完成，按Enter退出..."}))
        << c.label;
    EXPECT_EQ(TextOf(MachinePath()),
              kBasePath + L";" + Wide(Fill(c.firstEntry)) + L";" + Wide(Fill(c.secondEntry)))
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, LocatedDirectoryTest, testing::Values(
    LocatedCase{"two trailing backslashes: one is removed", "{work}\\Py\\\\", "{work}\\Py\\",
                "{work}\\Py\\", "{work}\\Py\\Scripts"},
    LocatedCase{"relative: made absolute against the current directory", "Rel\\Python", "Rel\\Python",
                "{work}\\Rel\\Python", "{work}\\Rel\\Python\\Scripts"},
    // 乗 is 0x81 0x5C in GBK: its second byte is not a backslash.
    LocatedCase{"ends in a double-byte character with a 0x5C byte", "{work}\\乗", "{work}\\乗",
                "{work}\\乗", "{work}\\乗\\Scripts"}),
    CaseNumber());

// An installation at the root of a drive, registered or named by /python.
// Without its backslash "Y:" would name the current directory on that
// drive: here the one the tool is started from, which holds a python.exe
// of its own.
class DriveRootInstallationTest : public PysetupRunTest, public testing::WithParamInterface<bool> {};

// Empties a directory when the test ends, passed or not, so that the drive
// made for it can be removed again.
struct EmptiedAtEnd {
    std::string directory;
    ~EmptiedAtEnd()
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(directory, ignored)) fs::remove_all(entry.path(), ignored);
    }
};

TEST_P(DriveRootInstallationTest, IsTheRootItselfNotTheCurrentDirectory)
{
    const bool named = GetParam();
    DosDevices devices;
    const wchar_t letter = devices.FreeDrive();
    ASSERT_NE(letter, 0);
    ASSERT_TRUE(devices.Make(std::wstring(1, letter) + L":"));
    const std::string root = std::string(1, static_cast<char>(towupper(letter))) + ":\\";
    const EmptiedAtEnd emptied{root};
    InstallStandIns(root);
    InstallStandIns(root + "started-here");
    if (!named) RegisterInstall(Wide(root));
    ChildOptions options = Options();
    options.currentDirectory = root + "started-here";
    if (named) options.arguments = "/python " + root;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << named;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + root, kAdded, kAdded, "命令正在执行...", "等待命令执行完成后继续",
                              kSetInstalledLines, kPrompt}))
        << named;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(root) + L";" + Wide(root) + L"Scripts") << named;
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 7u) << named;
    EXPECT_EQ(calls[1].program, root + "python.exe") << named;
    EXPECT_EQ(calls[1].directory, root) << named;
}

INSTANTIATE_TEST_SUITE_P(Table, DriveRootInstallationTest, testing::Values(false, true), CaseNumber());

// A directory that cannot be one entry of Path ("{work}" is the test's
// directory): neither it nor its Scripts directory is added.
struct RefusedCase {
    const char* label;
    const char* registered;
};

class RefusedDirectoryTest : public PysetupRunTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDirectoryTest, IsNotAddedToEitherPath)
{
    const RefusedCase& c = GetParam();
    const std::string directory = Replace(std::string(c.registered), std::string("{work}"), work_);
    // Where a ';' would split the directory, an installation waits to be run.
    InstallStandIns(work_ + "\\Py");
    RegisterInstall(Wide(directory));

    BroadcastListener listener;
    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 2u) << c.label;
    const std::string refused = "路径含有分号或引号，未添加到PATH中: ";
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + directory, refused + directory,
                              refused + directory + "\\Scripts", kPrompt}))
        << c.label;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.label;
    // No installation to run it with: no batch, and nothing on the
    // inherited PATH runs in its place.
    EXPECT_TRUE(Calls().empty()) << c.label;
    EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd")) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedDirectoryTest, testing::Values(
    RefusedCase{"a semicolon", "{work}\\Py;thon"},
    RefusedCase{"a quotation mark", "{work}\\Py\"thon"}),
    CaseNumber());

TEST_F(PysetupRunTest, DirectoryWhoseFullPathDoesNotFitIsNotAdded)
{
    // 255 bytes fit a full path; with "\\Scripts" (263) it does not. The
    // directory is there (past what CreateDirectory takes without "\\?\").
    const std::string directory = "C:\\" + std::string(252, 'd');
    ASSERT_TRUE(CreateDirectoryA(("\\\\?\\" + directory).c_str(), nullptr));
    RegisterInstall(Wide(directory));

    const ChildRun run = RunChild(Options());
    RemoveDirectoryA(("\\\\?\\" + directory).c_str());

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + directory, kAdded,
                              "路径过长，未添加到PATH中: " + directory + "\\Scripts", "命令正在执行...",
                              "等待命令执行完成后继续",
                              // Its site-packages is past MAX_PATH: the stand-in pip cannot write there.
                              "未安装: scrapy", "未安装: cryptography", "未安装: pyOpenSSL", "未安装: twisted",
                              "配置完成，按Enter退出..."}));
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(directory));
}

TEST_F(PysetupRunTest, RelativeInstallationIsFoundByTheScript)
{
    InstallStandIns(work_ + "\\Rel\\Python");
    RegisterInstall(L"Rel\\Python\\");

    const ChildRun run = RunChild(Options());

    ASSERT_EQ(Calls().size(), 7u) << run.out;
    EXPECT_EQ(Calls()[1].program, work_ + "\\Rel\\Python\\python.exe");
    EXPECT_EQ(Calls()[0].program, work_ + "\\Rel\\Python\\Scripts\\pip.exe");
}

// Nothing registered, or a registration whose directory is not there: no
// Path entry, and no batch, which would run, elevated, whatever python and
// pip come first on the PATH the program inherited.
struct NoInstallationCase {
    const char* label;
    const wchar_t* registered;  // "{work}" for the test's directory; nullptr: nothing
    const char* plant;          // a file made at that name; nullptr: none
    std::vector<std::string> lines;
};

class NoInstallationTest : public PysetupRunTest, public testing::WithParamInterface<NoInstallationCase> {};

TEST_P(NoInstallationTest, ChangesNothingAndRunsNoBatch)
{
    const NoInstallationCase& c = GetParam();
    if (c.plant) std::ofstream(Replace(std::string(c.plant), std::string("{work}"), work_)) << "not a folder";
    if (c.registered) RegisterInstall(Replace(std::wstring(c.registered), std::wstring(L"{work}"), Wide(work_)));
    const FILETIME written = EnvironmentKeyWritten();

    BroadcastListener listener;
    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 2u) << c.label;
    std::string expected;
    for (const std::string& line : c.lines) expected += Lines({Replace(line, std::string("{work}"), work_)});
    EXPECT_EQ(run.out, expected) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label << ": a stand-in was called";
    EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd")) << c.label;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
    EXPECT_TRUE(EnvironmentKeyWritten() == written) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, NoInstallationTest, testing::Values(
    NoInstallationCase{"nothing registered", nullptr, nullptr,
                       {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", kPrompt}},
    NoInstallationCase{"a directory that is not there", L"{work}\\Gone\\", nullptr,
                       {"Python 安装目录: {work}\\Gone", "目录不存在，未添加到PATH中: {work}\\Gone", kPrompt}},
    NoInstallationCase{"a relative one, named in its full form", L"Rel\\Gone", nullptr,
                       {"Python 安装目录: Rel\\Gone", "目录不存在，未添加到PATH中: {work}\\Rel\\Gone", kPrompt}},
    NoInstallationCase{"a file where the directory should be", L"{work}\\Py39", "{work}\\Py39",
                       {"Python 安装目录: {work}\\Py39", "目录不存在，未添加到PATH中: {work}\\Py39", kPrompt}}),
    CaseNumber());

TEST_F(PysetupRunTest, AnacondaMachineWideIsPassedOverForThePerUserInstallation)
{
    RegisterInstall(L"C:\\ProgramData\\anaconda3\\");
    RegisterPython(HKEY_CURRENT_USER, 0, "3.9", Wide(install_ + "\\"));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.out.substr(0, Lines({"Python 安装目录: " + install_}).size()),
              Lines({"Python 安装目录: " + install_}));
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts");
}

// Looking for an installation must not create what it looks for: a run that
// registers nothing leaves SOFTWARE\Python exactly as it was. The parameter
// is a machine-wide registration to pass over ("" for none).
class NothingToRegisterTest : public PysetupRunTest, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(NothingToRegisterTest, LeavesThePythonKeysAsTheyWere)
{
    if (*GetParam()) RegisterInstall(GetParam());
    const std::vector<std::string> before = PythonKeys();

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.out.substr(0, Lines({"Python 安装目录: "}).size()), Lines({"Python 安装目录: "}));
    EXPECT_EQ(PythonKeys(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, NothingToRegisterTest,
                         testing::Values(L"", L"C:\\ProgramData\\anaconda3\\"), CaseNumber());

// What Wine lets a test see of the batch's window: the show state the shell
// that runs the batch file was started with.
TEST_F(PysetupRunTest, TheBatchIsStartedInAWindowThatIsShown)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv["COMSPEC"] = ProgramDirectory() + "\\standin\\shell.exe";
    options.setEnv["PYSETUP_SHELL_LOG"] = shellLog_;

    const ChildRun run = RunChild(options);

    const std::vector<ShellStart> starts = ShellStarts();
    ASSERT_EQ(starts.size(), 1u) << run.out;
    EXPECT_NE(starts[0].commandLine.find("command.cmd"), std::string::npos) << starts[0].commandLine;
    EXPECT_TRUE(starts[0].showStateGiven);
    // Shown, and not minimised: where a person sees pip's output.
    const std::set<unsigned> shown = {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_SHOW, SW_SHOWNA,
                                      SW_RESTORE};
    EXPECT_EQ(shown.count(starts[0].showState), 1u) << "show state " << starts[0].showState;
    EXPECT_EQ(Calls().size(), 7u) << "the real shell ran the batch";
}

// The one-second pause after "命令正在执行...", in a shown run and in both
// kinds of unattended run. The shell was created before that line was
// written and the pause began, so a run that pauses ends no sooner than
// that second after the shell's start, however slow the machine, even when
// the shell ends at once. An unattended run pauses before it relays: the
// one line the shell printed reaches standard output and the log no sooner
// either. It is longer than the 128 bytes standard output holds back, so
// that a line written early would be seen early.
struct PauseCase {
    const char* label;
    const char* arguments;  // "{log}" for the log file
    bool relayed;
    bool withLog;
    bool prompt;
};

class PauseTest : public PysetupRunTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, LastsASecondFromTheShellsStartAndComesBeforeTheRelay)
{
    const PauseCase& c = GetParam();
    RegisterInstall(Wide(install_));
    const std::string runLog = work_ + "\\run.log";
    const std::string printed = "printed by the shell " + std::string(200, 'p');
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{log}"), "\"" + runLog + "\"");
    options.setEnv["COMSPEC"] = ProgramDirectory() + "\\standin\\shell.exe";
    options.setEnv["PYSETUP_SHELL_LOG"] = shellLog_;
    options.setEnv["PYSETUP_SHELL_END_AT_ONCE"] = "1";
    options.setEnv["PYSETUP_SHELL_PRINT"] = printed;
    const std::string before = Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行..."});
    // When the first byte after those lines arrived, and when the log first
    // held the shell's line (100-ns units of the system clock).
    ULONGLONG outputSeen = 0;
    ULONGLONG logSeen = 0;
    const auto now = [] {
        FILETIME time;
        GetSystemTimeAsFileTime(&time);
        return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        if (!c.relayed) return;
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while ((!outputSeen || (c.withLog && !logSeen)) && GetTickCount64() < deadline) {
            if (!outputSeen && outputSoFar().size() > before.size()) outputSeen = now();
            if (c.withLog && !logSeen && ReadFileBytes(runLog).find(printed) != std::string::npos) logSeen = now();
            Sleep(5);
        }
    };

    // The batch installs nothing here: the packages are there from before.
    WriteInstalledSet(install_);

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    std::string expected =
        before + (c.relayed ? Relayed({printed}) : "") + Lines({"等待命令执行完成后继续", kSetInstalledLines});
    if (c.prompt) expected += Lines({kPrompt});
    EXPECT_EQ(run.out, expected) << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label << ": the shell ran no batch";
    const std::vector<ShellStart> starts = ShellStarts();
    ASSERT_EQ(starts.size(), 1u) << c.label << ": " << run.out;
    // Most of the pause: the rest allows for the steps of the clock.
    const auto msAfterShellStart = [&](ULONGLONG time) {
        return (static_cast<long long>(time) - static_cast<long long>(starts[0].created)) / 10000;
    };
    EXPECT_GE(msAfterShellStart(run.ended), 900) << c.label << ": the run ended " << msAfterShellStart(run.ended)
                                                 << " ms after the shell's start";
    if (c.relayed) {
        ASSERT_NE(outputSeen, 0u) << c.label;
        EXPECT_GE(msAfterShellStart(outputSeen), 900)
            << c.label << ": the line reached standard output " << msAfterShellStart(outputSeen)
            << " ms after the shell's start";
    }
    if (c.withLog) {
        ASSERT_NE(logSeen, 0u) << c.label;
        EXPECT_GE(msAfterShellStart(logSeen), 900)
            << c.label << ": the line reached the log " << msAfterShellStart(logSeen) << " ms after the shell's start";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PauseTest, testing::Values(
    PauseCase{"shown", "", false, false, true},
    PauseCase{"/quiet", "/quiet", true, false, false},
    PauseCase{"/log", "/log {log}", true, true, true}),
    CaseNumber());

// The batch directory and what becomes of the script step; "{temp}" stands
// for the test's temporary directory, "{250 t}" for as many letters t.
struct ScriptStepCase {
    const char* label;
    const char* temp;
    bool withoutCmd;      // the 32-bit cmd.exe hidden: the shell cannot start a batch file
    bool batchNameTaken;  // a directory named command.cmd, which no file can replace
    const char* line;
};

class ScriptStepTest : public PysetupRunTest, public testing::WithParamInterface<ScriptStepCase> {
protected:
    std::string Fill(const char* text) const
    {
        return Replace(Replace(std::string(text), std::string("{temp}"), temp_), std::string("{250 t}"),
                       std::string(250, 't'));
    }
};

TEST_P(ScriptStepTest, IsReportedAndTheRunGoesOn)
{
    const ScriptStepCase& c = GetParam();
    std::unique_ptr<HiddenFile> cmd;
    if (c.withoutCmd) {
        cmd = std::make_unique<HiddenFile>("C:\\windows\\syswow64\\cmd.exe");
        ASSERT_TRUE(cmd->hidden());
    }
    if (c.batchNameTaken) fs::create_directory(temp_ + "\\command.cmd");
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv["TEMP"] = Fill(c.temp);

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, Fill(c.line),
                              "配置完成，按Enter退出..."}))
        << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
    // Written only where TEMP allowed it, and no half-done file left behind.
    const std::set<std::string> left = c.withoutCmd || c.batchNameTaken ? std::set<std::string>{"command.cmd"}
                                                                         : std::set<std::string>{};
    EXPECT_EQ(NamesIn(temp_), left) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptStepTest, testing::Values(
    ScriptStepCase{"TEMP names a missing directory", "{temp}\\no-such-directory", false, false,
                   "执行过程中发生错误: Invalid filename"},
    ScriptStepCase{"the batch path would not fit MAX_PATH",
                   "{temp}\\{250 t}", false, false, "执行过程中发生错误: I/O error 206"},
    // With TEMP ending in a backslash the reported path has no doubled one.
    ScriptStepCase{"the shell refuses the batch file", "{temp}\\", true, false,
                   "无法执行批处理文件: {temp}\\command.cmd"},
    ScriptStepCase{"command.cmd cannot be replaced", "{temp}", false, true,
                   "执行过程中发生错误: File access denied"}),
    CaseNumber());

// A TEMP that exists and makes the batch path exactly as long as the ANSI
// file calls take (259 bytes, 260 with the NUL), and one byte longer.
struct BatchPathLengthCase {
    size_t length;
    bool fits;
};

class BatchPathLengthTest : public PysetupRunTest, public testing::WithParamInterface<BatchPathLengthCase> {};

TEST_P(BatchPathLengthTest, IsWrittenAndRunUpToTheLimitAndRefusedBeyond)
{
    const BatchPathLengthCase& c = GetParam();
    const std::string name = "\\command.cmd";
    const std::string directory = temp_ + "\\" + std::string(c.length - name.size() - temp_.size() - 1, 'p');
    ASSERT_EQ((directory + name).size(), c.length);
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << GetLastError();
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv["TEMP"] = directory;

    const ChildRun run = RunChild(options);

    if (c.fits) {
        EXPECT_EQ(run.exitCode, 0u) << c.length;
        EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行...",
                                  "等待命令执行完成后继续", kSetInstalledLines, kPrompt}))
            << c.length;
        EXPECT_EQ(ReadFileBytes(directory + name), ExpectedBatch()) << c.length;
        EXPECT_EQ(NamesIn(directory), std::set<std::string>{"command.cmd"}) << c.length;
        EXPECT_EQ(Calls().size(), 7u) << c.length;
    } else {
        EXPECT_EQ(run.exitCode, 2u) << c.length;
        EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded,
                                  "执行过程中发生错误: I/O error 206", kPrompt}))
            << c.length;
        EXPECT_TRUE(NamesIn(directory).empty()) << c.length << ": nothing written";
        EXPECT_TRUE(Calls().empty()) << c.length;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchPathLengthTest, testing::Values(
    BatchPathLengthCase{259, true},
    BatchPathLengthCase{260, false}),
    CaseNumber());

TEST_F(PysetupRunTest, WithoutTempTheBatchGoesToTheRootOfTheCurrentDrive)
{
    const std::string rootBatch = work_.substr(0, 2) + "\\command.cmd";
    DeleteFileA(rootBatch.c_str());
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv.erase("TEMP");
    options.unsetEnv = {"TEMP"};

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(rootBatch), ExpectedBatch());
    EXPECT_EQ(Calls().size(), 7u);
    DeleteFileA(rootBatch.c_str());
}

TEST_F(PysetupRunTest, StandardInputAtItsEndEndsTheRunAtOnce)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.input.clear();
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out.substr(run.out.size() - Lines({"配置完成，按Enter退出..."}).size()),
              Lines({"配置完成，按Enter退出..."}));
}


// The usage text as an administrator reads it.
const char* const kUsage[] = {
    "用法: pysetup.exe [/python 版本|目录] [/index-url 地址] [/find-links 目录] [/allusers]",
    "                  [/requirements 文件 [/requirements-sha256 校验值]] [/quiet] [/log 文件] [/whatif]",
    "                  [/installer 文件 [/installer-sha256 校验值]]",
    "                  [/cert 文件] [/proxy 地址|winhttp] [/timeout 秒数]",
    "      pysetup.exe /register 目录 [第一行的其他选项，/python 与 /installer 除外]",
    "      pysetup.exe /remove [目录 [/unregister]] [/quiet] [/log 文件] [/whatif]",
    "      pysetup.exe /remove /python 版本|目录 [/quiet] [/log 文件] [/whatif]",
    "      pysetup.exe /check [/python 版本|目录 | /register 目录] [/requirements 文件] [/quiet] [/log 文件] [/json]",
    "      pysetup.exe /list [/log 文件] [/json]",
    "      pysetup.exe /help | /version",
    "",
    "查找已注册的 Python 安装，把安装目录和其 Scripts 目录加入系统 PATH，",
    "然后运行批处理，把 pip 指向镜像、升级 pip 并安装所需的包：平时在新的命令行窗口中；",
    "/quiet 或 /log 时不开窗口，批处理的输出写入本程序的输出和日志。需要管理员权限。",
    "",
    "选项:",
    "  /python 版本|目录  使用该版本（如 3.12、3.12-32）的注册，或该目录中的 Python",
    "  /register 目录     把该目录中复制来的 Python（python.exe 和 Lib）注册为本机所有用户的 Python，",
    "                     然后以它为安装目录继续运行；没有 Scripts\\pip.exe 时先运行 ensurepip",
    "  /list              列出已注册的 Python 安装（* 为默认使用的一个），不做任何修改",
    "  /index-url 地址    让 pip 使用该软件包索引（https://.../simple/），而不是内置镜像",
    "  /find-links 目录   只从该目录中的 wheel 文件安装，不访问任何索引",
    "  /requirements 文件 按该文件（requirements.txt 的格式）安装软件包，而不是内置的一组",
    "  /requirements-sha256 校验值  展开后的软件包清单的 SHA-256（/check 显示它）；清单所在位置普通用户可写时必须给出",
    "  /installer 文件    未找到 Python 时先用该安装程序（python-3.X.Y-amd64.exe）为所有用户安装",
    "  /installer-sha256 校验值  该安装程序的 SHA-256（64 位十六进制）；安装程序所在位置普通用户可写时必须给出",
    "  /allusers          把索引地址写入所有用户共用的 pip 配置（%ProgramData%\\pip\\pip.ini）",
    "  /cert 文件         让 pip 信任该 PEM 文件中的 CA 证书（公司自己的 CA 或检查 TLS 的代理）",
    "  /proxy 地址        让 pip 通过该代理（http://主机:端口）访问索引；winhttp: 本机的 WinHTTP 代理",
    "  /timeout 秒数      pip 等待网络的秒数（1 到 600，pip 默认 15）",
    "  /quiet             结束时不显示提示，也不等待按 Enter",
    "  /log 文件          同时把运行的每一行追加到该文件（UTF-8）",
    "  /remove [目录]     从系统 PATH 中移除该目录及其 Scripts 目录（默认: /python 所指的或已注册的安装目录）",
    "  /unregister        与 /remove 目录 同时使用: 也删除 InstallPath 为该目录的本机 Python 注册",
    "  /whatif            只说明将对 PATH 做的修改，不做任何修改，也不运行批处理",
    "  /check             只检查本机是否就绪（两个目录都在系统 PATH 中、所需的包都已安装），不做任何修改",
    "  /json              与 /check 或 /list 同用: 标准输出只有一个 JSON 对象（纯 ASCII），不显示提示",
    "  /version           显示版本",
    "  /help, /?          显示本说明",
    "  也可写作 --python、--list、--index-url、--find-links、--requirements、--allusers、",
    "  --installer、--installer-sha256、--requirements-sha256、--cert、--proxy、--timeout、--register、--unregister、",
    "  --quiet、--log、--remove、--whatif、--check、--json、--version、-h、--help；以 / 或 - 开头的参数不会被当作文件或目录。",
    "",
    "退出代码:",
    "  0   每一步都已完成，所需的包都已安装（/check: 本机已就绪）",
    "  1   运行因错误提前结束（原因见标准错误）",
    "  2   运行已结束，但有未完成的步骤或未按要求安装的包（/check: 本机未就绪）",
    "  87  命令行无效，镜像地址、软件包目录、软件包清单、证书文件、代理或超时无效（或未设置 WinHTTP 代理），",
    "      软件包目录、软件包清单、证书文件或 pip 的全局配置目录普通用户可写，清单的 SHA-256 不符，",
    "      或日志文件无法打开；未做任何修改",
    "      /installer 的安装程序无法使用、SHA-256 不符或所在位置普通用户可写时也是 87，",
    "      /register 的目录无法注册或其版本已注册为其他目录时也是 87",
    "  1618 另一个安装正在进行，/installer 的安装程序重试 10 分钟后仍未能运行",
    "  3010 每一步都已完成，但 /installer 安装的 Python 需要重新启动计算机",
    "",
    "无人值守示例:",
    "  \"C:\\Program Files\\pysetup\\pysetup.exe\" /quiet /log \"C:\\Program Files\\pysetup\\pysetup.log\"",
};

std::string Usage()
{
    std::string bytes;
    for (const char* line : kUsage) bytes += Gbk(line) + "\r\n";
    return bytes;
}

// A command line that is answered without touching anything ("{temp}" is
// the test's TEMP directory).
struct ArgumentsCase {
    const char* arguments;
    DWORD exitCode;
    const char* out;    // "{usage}", or the exact text (UTF-8)
    const char* error;  // the line before the usage on standard error; nullptr: nothing there
};

class CommandLineTest : public PysetupRunTest, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(CommandLineTest, IsAnsweredBeforeAnythingIsReadOrChanged)
{
    const ArgumentsCase& c = GetParam();
    RegisterInstall(Wide(install_));
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{temp}"), temp_);

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(run.out, std::string(c.out) == "{usage}" ? Usage() : Gbk(c.out)) << c.arguments;
    EXPECT_EQ(run.err, c.error ? Lines({c.error}) + Usage() : "") << c.arguments;
    EXPECT_EQ(MachinePath().data, before.data) << c.arguments;
    EXPECT_EQ(listener.EnvironmentChanges(), 0) << c.arguments;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.arguments;
    EXPECT_TRUE(Calls().empty()) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::Values(
    ArgumentsCase{"/?", 0, "{usage}", nullptr},
    ArgumentsCase{"/help", 0, "{usage}", nullptr},
    ArgumentsCase{"-h", 0, "{usage}", nullptr},
    ArgumentsCase{"--help", 0, "{usage}", nullptr},
    ArgumentsCase{"/HeLp", 0, "{usage}", nullptr},
    ArgumentsCase{"/quiet /help", 0, "{usage}", nullptr},
    ArgumentsCase{"/version", 0, "pysetup 1.0.0\r\n", nullptr},
    ArgumentsCase{"--VERSION", 0, "pysetup 1.0.0\r\n", nullptr},
    // Nothing to keep a log of: no file appears in TEMP.
    ArgumentsCase{"/version /log {temp}\\run.log", 0, "pysetup 1.0.0\r\n", nullptr},
    // /help before /version before /list, whichever comes first.
    ArgumentsCase{"/list /version /log {temp}\\run.log", 0, "pysetup 1.0.0\r\n", nullptr},
    ArgumentsCase{"/version /list /help /log {temp}\\run.log", 0, "{usage}", nullptr},
    ArgumentsCase{"/bogus", 87, "", "无法识别的选项: /bogus"},
    ArgumentsCase{"--quiet -q", 87, "", "无法识别的选项: -q"},
    ArgumentsCase{"/quiet /QUIET", 87, "", "选项重复: /QUIET"},
    ArgumentsCase{"/quiet --quiet", 87, "", "选项重复: --quiet"},
    ArgumentsCase{"setup", 87, "", "多余的参数: setup"},
    ArgumentsCase{"setup /help", 87, "", "多余的参数: setup"},
    ArgumentsCase{"/quiet now", 87, "", "多余的参数: now"},
    ArgumentsCase{"/log", 87, "", "/log 后缺少文件名"},
    ArgumentsCase{"--LOG /quiet", 87, "", "--LOG 后缺少文件名"},
    ArgumentsCase{"/index-url", 87, "", "/index-url 后缺少地址"},
    ArgumentsCase{"/find-links /quiet", 87, "", "/find-links 后缺少目录"},
    ArgumentsCase{"/requirements", 87, "", "/requirements 后缺少文件名"},
    ArgumentsCase{"--REQUIREMENTS /quiet", 87, "", "--REQUIREMENTS 后缺少文件名"},
    ArgumentsCase{"/requirements a.txt /requirements b.txt", 87, "", "选项重复: /requirements"},
    ArgumentsCase{"/requirements a.txt /requirements-sha256", 87, "", "/requirements-sha256 后缺少校验值"},
    ArgumentsCase{"/requirements a.txt --REQUIREMENTS-SHA256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg",
                  87, "",
                  "--REQUIREMENTS-SHA256 后须为 64 位十六进制的 SHA-256: "
                  "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"},
    ArgumentsCase{"/requirements-sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 87, "",
                  "/requirements-sha256 须与 /requirements 同时使用"},
    ArgumentsCase{"--PYTHON", 87, "", "--PYTHON 后缺少版本或目录"},
    ArgumentsCase{"/cert", 87, "", "/cert 后缺少文件名"},
    ArgumentsCase{"/proxy /quiet", 87, "", "/proxy 后缺少地址"},
    ArgumentsCase{"--TIMEOUT", 87, "", "--TIMEOUT 后缺少秒数"},
    ArgumentsCase{"/timeout -5", 87, "", "/timeout 后缺少秒数"},
    ArgumentsCase{"/proxy winhttp /PROXY winhttp", 87, "", "选项重复: /PROXY"},
    ArgumentsCase{"/list --LIST", 87, "", "选项重复: --LIST"},
    ArgumentsCase{"/allusers yes", 87, "", "多余的参数: yes"},
    ArgumentsCase{"/remove C:\\A C:\\B", 87, "", "多余的参数: C:\\B"},
    // A check changes nothing, so neither a removal nor a dry run goes with it.
    ArgumentsCase{"/check /remove", 87, "", "/check 与 /remove 不能同时使用"},
    ArgumentsCase{"/remove C:\\A --CHECK /quiet", 87, "", "/check 与 /remove 不能同时使用"},
    ArgumentsCase{"/whatif /check", 87, "", "/check 与 /whatif 不能同时使用"},
    ArgumentsCase{"/check /log {temp}\\check.log /check", 87, "", "选项重复: /check"}),
    CaseNumber());

TEST_F(PysetupRunTest, QuietRunEndsWithoutAnAnswerAtTheEnd)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/quiet";
    options.input.clear();
    const std::string expected = Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行..."}) +
                                 Relayed(ScriptOutputLines(install_)) +
                                 Lines({"等待命令执行完成后继续", kSetInstalledLines});
    std::string beforeInputEnded;
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // Standard input stays open and silent until all output has
        // arrived: the run ends without a line.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (outputSoFar() != expected && GetTickCount64() < deadline) Sleep(20);
        beforeInputEnded = outputSoFar();
    };

    const ChildRun run = RunChild(options);

    EXPECT_EQ(beforeInputEnded, expected);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(PysetupRunTest, LogIsCreatedThenAppendedToInUtf8)
{
    const std::string logFile = work_ + "\\run.log";
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/log \"" + logFile + "\"";

    const ChildRun first = RunChild(options);

    EXPECT_EQ(first.exitCode, 0u);
    EXPECT_EQ(first.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行..."}) +
                             Relayed(ScriptOutputLines(install_)) +
                             Lines({"等待命令执行完成后继续", kSetInstalledLines, kPrompt}));
    const std::string written = ReadFileBytes(logFile);
    const std::vector<std::string> lines = LogLines(written);
    ASSERT_EQ(lines.size(), 26u) << written;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(
        "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}[+-]\\d{2}:\\d{2} pysetup 1\\.0\\.0")))
        << lines[0];
    std::string relayed;
    for (const std::string& line : RelayedInLog(ScriptOutputLines(install_))) relayed += line + "\r\n";
    EXPECT_EQ(written.substr(written.find("\r\n") + 2),
              "Python 安装目录: " + install_ + "\r\n" + kAdded + "\r\n" + kAdded + "\r\n命令正在执行...\r\n" +
                  relayed + "等待命令执行完成后继续\r\n" + kSetInstalledLines + "\r\n" + kPrompt + "\r\n退出代码: 0\r\n");

    // A second run that leaves something undone adds to the same file.
    ClearPythonRegistrations();
    options.arguments = "/quiet --log \"" + logFile + "\"";
    const ChildRun second = RunChild(options);

    EXPECT_EQ(second.exitCode, 2u);
    const std::string both = ReadFileBytes(logFile);
    EXPECT_EQ(both.substr(0, written.size()), written) << "earlier bytes intact";
    const std::vector<std::string> added = LogLines(both.substr(written.size()));
    ASSERT_GE(added.size(), 3u) << both;
    EXPECT_EQ(added[1], "Python 安装目录: ");
    EXPECT_EQ(added[2], "未找到已注册的 Python 安装，PATH 未修改");
    EXPECT_EQ(added.back(), "退出代码: 2");
}

TEST_F(PysetupRunTest, LogWithANameOutsideTheCodePageIsCreated)
{
    RegisterInstall(Wide(install_));
    // Thai has no form in code page 936: the name survives only in UTF-16.
    const std::wstring logFile = Wide(work_) + L"\\\u0E01\u0E02.log";
    ChildOptions options = Options();
    // An ANSI command line cannot carry the name.
    options.wideArguments = L"/quiet /log \"" + logFile + L"\"";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << run.err;
    std::ifstream in(fs::path(logFile), std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(written.find("退出代码: 0\r\n"), std::string::npos) << written;
}

TEST_F(PysetupRunTest, LogThatCannotBeOpenedChangesNothing)
{
    RegisterInstall(Wide(install_));
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    const std::string logFile = work_ + "\\no-such-directory\\run.log";
    options.arguments = "/quiet /log " + logFile;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::regex_match(run.err, std::regex(std::regex_replace(
        Gbk("无法打开日志文件 ") + logFile + ": ", std::regex("[\\\\.^$|()\\[\\]{}*+?]"), "\\$&") + "[^\r\n]+\r\n")))
        << run.err;
    EXPECT_EQ(MachinePath().data, before.data);
    EXPECT_TRUE(NamesIn(temp_).empty());
}

// The machine Path before and after "/remove" of the registered
// installation; "{dir}" and "{DIR}" as in the update table.
struct RemovalCase {
    const char* label;
    DWORD type;
    const wchar_t* before;
    const wchar_t* after;
    bool installRemoved;
    bool scriptsRemoved;
};

class PathRemovalTest : public PysetupRunTest, public testing::WithParamInterface<RemovalCase> {
protected:
    std::wstring Fill(const wchar_t* text) const { return FillInstallDirectory(text); }
};

TEST_P(PathRemovalTest, TakesOutBothEntriesAndKeepsTheRest)
{
    const RemovalCase& c = GetParam();
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(Fill(c.before), c.type));
    RegisterInstall(Wide(install_ + "\\"));
    const RawValue before = MachinePath();
    const FILETIME writtenBefore = EnvironmentKeyWritten();
    Sleep(20);
    ChildOptions options = Options();
    options.arguments = "/remove";

    BroadcastListener listener;
    const ChildRun run = RunChild(options);

    const auto line = [](bool removed, const std::string& directory) {
        return (removed ? "已从PATH中移除: " : "PATH 中没有此目录: ") + directory;
    };
    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, line(c.installRemoved, install_),
                              line(c.scriptsRemoved, install_ + "\\Scripts"), kPrompt}))
        << c.label;
    const RawValue after = MachinePath();
    EXPECT_EQ(TextOf(after), Fill(c.after)) << c.label;
    EXPECT_EQ(after.type, c.type) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), int(c.installRemoved) + int(c.scriptsRemoved)) << c.label;
    if (!c.installRemoved && !c.scriptsRemoved) {
        EXPECT_EQ(after.data, before.data) << c.label;
        EXPECT_TRUE(EnvironmentKeyWritten() == writtenBefore) << c.label << ": written though nothing changed";
    }
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": no batch";
    EXPECT_TRUE(Calls().empty()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, PathRemovalTest, testing::Values(
    RemovalCase{"only the installation directory, last", REG_EXPAND_SZ, L"%SystemRoot%;{dir}", L"%SystemRoot%",
                true, false},
    RemovalCase{"both", REG_EXPAND_SZ, L"%SystemRoot%;{dir};{dir}\\Scripts", L"%SystemRoot%", true, true},
    RemovalCase{"present twice, first and middle", REG_EXPAND_SZ, L"{dir};%SystemRoot%;{dir};C:\\Tools",
                L"%SystemRoot%;C:\\Tools", true, false},
    RemovalCase{"other letter case and a trailing backslash", REG_EXPAND_SZ, L"%SystemRoot%;{DIR}\\;{dir}\\SCRIPTS",
                L"%SystemRoot%", true, true},
    RemovalCase{"the only entry", REG_EXPAND_SZ, L"{dir}", L"", true, false},
    RemovalCase{"a value ended by a separator", REG_EXPAND_SZ, L"%SystemRoot%;{dir}\\Scripts;",
                L"%SystemRoot%;", false, true},
    RemovalCase{"REG_SZ stays REG_SZ", REG_SZ, L"C:\\Windows;{dir};{dir}\\Scripts", L"C:\\Windows", true, true},
    RemovalCase{"characters outside the code page around it are kept", REG_EXPAND_SZ,
                L"C:\\\u0E01;{dir};C:\\\u0E02;%ProgramFiles%\\Tool", L"C:\\\u0E01;C:\\\u0E02;%ProgramFiles%\\Tool",
                true, false},
    RemovalCase{"nothing to remove: nothing written", REG_EXPAND_SZ, L"%SystemRoot%;{dir}\\Lib;{dir}2",
                L"%SystemRoot%;{dir}\\Lib;{dir}2", false, false}),
    CaseNumber());

// "/remove" with a directory given, or refused; {work} is the test's directory.
struct RemovalArgumentCase {
    const char* label;
    const char* arguments;
    bool registered;
    const wchar_t* before;
    const wchar_t* after;
    DWORD exitCode;
    std::vector<std::string> lines;
};

class RemovalArgumentTest : public PysetupRunTest, public testing::WithParamInterface<RemovalArgumentCase> {
protected:
    std::string Fill(const std::string& text) const { return Replace(text, std::string("{work}"), work_); }
    std::wstring Fill(const std::wstring& text) const { return Replace(text, std::wstring(L"{work}"), Wide(work_)); }
};

TEST_P(RemovalArgumentTest, IsAnsweredAsTheNormalRunWould)
{
    const RemovalArgumentCase& c = GetParam();
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(Fill(std::wstring(c.before)), REG_EXPAND_SZ));
    if (c.registered) RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = Fill(std::string(c.arguments));

    const ChildRun run = RunChild(options);

    std::vector<std::string> lines;
    for (const std::string& line : c.lines) lines.push_back(Fill(line));
    std::string expected;
    for (const std::string& line : lines) expected += Lines({line});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(run.out, expected) << c.label;
    EXPECT_EQ(TextOf(MachinePath()), Fill(std::wstring(c.after))) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, RemovalArgumentTest, testing::Values(
    RemovalArgumentCase{"a relative directory with nothing registered, no prompt", "/remove Rel /quiet", false,
                        L"{work}\\Rel;%SystemRoot%;{work}\\Rel\\Scripts", L"%SystemRoot%", 0,
                        {"已从PATH中移除: {work}\\Rel", "已从PATH中移除: {work}\\Rel\\Scripts"}},
    RemovalArgumentCase{"a directory with a semicolon is refused", "/remove \"{work}\\a;b\"", true,
                        L"%SystemRoot%;{work}\\a;b", L"%SystemRoot%;{work}\\a;b", 2,
                        {"路径含有分号或引号，未添加到PATH中: {work}\\a;b",
                         "路径含有分号或引号，未添加到PATH中: {work}\\a;b\\Scripts", kPrompt}},
    RemovalArgumentCase{"nothing registered and no directory", "/remove", false, L"%SystemRoot%", L"%SystemRoot%", 2,
                        {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", kPrompt}}),
    CaseNumber());

TEST_F(PysetupRunTest, WhatIfSaysWhatWouldChangeAndChangesNothing)
{
    RegisterInstall(Wide(install_));
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path",
             StringValue(kBasePath + L";" + Wide(install_) + L"\\Scripts", REG_EXPAND_SZ));
    const RawValue before = MachinePath();
    ChildOptions options = Options();
    const std::string dryRun = "[预演] ";

    BroadcastListener listener;
    options.arguments = "/whatif";
    const ChildRun add = RunChild(options);
    options.arguments = "--remove --WhatIf /quiet";
    const ChildRun remove = RunChild(options);

    EXPECT_EQ(add.exitCode, 0u);
    EXPECT_EQ(add.out, Lines({dryRun + "Python 安装目录: " + install_, dryRun + kAdded, dryRun + kPresent,
                              dryRun + kPrompt}));
    EXPECT_EQ(remove.exitCode, 0u);
    EXPECT_EQ(remove.out, Lines({dryRun + "Python 安装目录: " + install_, dryRun + "PATH 中没有此目录: " + install_,
                                 dryRun + "已从PATH中移除: " + install_ + "\\Scripts"}));
    EXPECT_EQ(MachinePath().data, before.data);
    EXPECT_EQ(listener.EnvironmentChanges(), 0);
    EXPECT_TRUE(NamesIn(temp_).empty()) << "no batch";
    EXPECT_TRUE(Calls().empty());
}

// A dry run against the run it stands for, on the same machine: "{dir}" is
// the installation, "{old}" a directory with a python.exe, "{fill:N}" as
// many characters as bring the value to N less the installation's length.
struct DryRunCase {
    const char* label;
    const wchar_t* before;
    const char* registered;  // "{dir}", or a directory under the test's own ("{work}")
};

class DryRunTest : public PysetupRunTest, public testing::WithParamInterface<DryRunCase> {
protected:
    std::wstring Fill(const wchar_t* text) const
    {
        std::wstring filled = Replace(FillInstallDirectory(text), std::wstring(L"{old}"), Wide(work_ + "\\Old"));
        const size_t at = filled.find(L"{fill:");
        if (at == std::wstring::npos) return filled;
        const size_t end = filled.find(L'}', at);
        const size_t total = std::stoul(filled.substr(at + 6, end - at - 6)) - install_.size();
        filled.erase(at, end + 1 - at);
        return filled.insert(at, std::wstring(total - filled.size(), L'x'));
    }
};

TEST_P(DryRunTest, SaysWhatTheRunSaysUpToTheBatchAndEndsWithItsCode)
{
    const DryRunCase& c = GetParam();
    InstallStandIns(work_ + "\\Old");
    InstallStandIns(work_ + "\\Py");
    const std::string registered =
        Replace(Replace(std::string(c.registered), std::string("{dir}"), install_), std::string("{work}"), work_);
    RegisterInstall(Wide(registered));
    const RawValue before = StringValue(Fill(c.before), REG_EXPAND_SZ);
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", before);
    ChildOptions options = Options();

    options.arguments = "/whatif /quiet";
    const ChildRun dryRun = RunChild(options);
    EXPECT_EQ(MachinePath().data, before.data) << c.label;
    options.arguments = "/quiet";
    const ChildRun run = RunChild(options);

    const std::string prefix = Gbk("[预演] ");
    std::string unprefixed;
    for (const std::string& line : LogLines(dryRun.out)) {
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << c.label << ": " << Utf8FromGbk(line);
        unprefixed += line.substr(std::min(line.size(), prefix.size())) + "\r\n";
    }
    // A run that has no installation to put on Path runs no batch: all of it.
    const size_t batch = std::min(run.out.find(Lines({"命令正在执行..."})), run.out.size());
    EXPECT_EQ(Utf8FromGbk(unprefixed), Utf8FromGbk(run.out.substr(0, batch))) << c.label;
    EXPECT_EQ(dryRun.exitCode, run.exitCode) << c.label;
    EXPECT_EQ(dryRun.err, "") << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, DryRunTest, testing::Values(
    // Room for Scripts alone, not after the installation directory.
    DryRunCase{"Path with room for the first directory only", L"C:\\{fill:32758}", "{dir}"},
    DryRunCase{"Path with room for neither", L"C:\\{fill:32767}", "{dir}"},
    DryRunCase{"an earlier python.exe, noted once the installation is on Path", L"%SystemRoot%;{old}", "{dir}"},
    DryRunCase{"a directory already there", L"{dir}\\Scripts;%SystemRoot%", "{dir}"},
    DryRunCase{"a refused directory", L"%SystemRoot%", "{work}\\Py;thon"},
    DryRunCase{"a directory that is not there", L"%SystemRoot%", "{work}\\Gone"}),
    CaseNumber());

// Entries in front of the installation; "{old}" is a directory holding a
// python.exe, "{plain}" one without, "{dir}" the installation.
struct EarlierPythonCase {
    const char* label;
    const wchar_t* before;
    bool installPresent;
    const wchar_t* noted;  // the entry the note names; nullptr: no note
};

class EarlierPythonTest : public PysetupRunTest, public testing::WithParamInterface<EarlierPythonCase> {
protected:
    std::wstring Fill(const wchar_t* text) const
    {
        std::wstring filled = Replace(std::wstring(text), std::wstring(L"{old}"), Wide(work_ + "\\Old"));
        filled = Replace(filled, std::wstring(L"{plain}"), Wide(work_ + "\\Plain"));
        // The same directories as the machine Path often writes them.
        filled = Replace(filled, std::wstring(L"{%old}"), L"%SystemDrive%" + Wide(work_.substr(2) + "\\Old"));
        filled = Replace(filled, std::wstring(L"{%dir}"), L"%SystemDrive%" + Wide(install_.substr(2)));
        return Replace(filled, std::wstring(L"{dir}"), Wide(install_));
    }
};

TEST_P(EarlierPythonTest, IsNotedWhenItWouldBeFoundFirst)
{
    const EarlierPythonCase& c = GetParam();
    InstallStandIns(work_ + "\\Old");
    fs::create_directories(work_ + "\\Plain");
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(Fill(c.before), REG_EXPAND_SZ));
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.arguments = "/quiet";

    const ChildRun run = RunChild(options);

    std::vector<std::string> lines = {"Python 安装目录: " + install_, c.installPresent ? kPresent : kAdded, kAdded};
    if (c.noted)
        lines.push_back("注意: PATH 中排在前面的目录也有 python.exe，新的命令行会先找到它: " +
                        std::string(fs::path(Fill(c.noted)).string()));
    lines.push_back("命令正在执行...");
    std::string expected;
    for (const std::string& line : lines) expected += Lines({line});
    expected += Relayed(ScriptOutputLines(install_)) + Lines({"等待命令执行完成后继续", kSetInstalledLines});
    EXPECT_EQ(run.out, expected) << c.label;
    EXPECT_EQ(run.exitCode, 0u) << c.label << ": a note, not a failure";
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierPythonTest, testing::Values(
    EarlierPythonCase{"an earlier entry with python.exe", L"%SystemRoot%;{plain};{old}", false, L"{old}"},
    EarlierPythonCase{"the same, written with %SystemDrive%", L"{%old};%SystemRoot%", false, L"{%old}"},
    EarlierPythonCase{"earlier entries without python.exe", L"%SystemRoot%;{plain}", false, nullptr},
    EarlierPythonCase{"the installation itself first", L"{dir};{old}", true, nullptr},
    EarlierPythonCase{"the installation itself, written with %SystemDrive%", L"{%dir};{old}", false, nullptr}),
    CaseNumber());

}  // namespace
