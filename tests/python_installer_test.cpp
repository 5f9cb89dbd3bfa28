// /installer: pysetup.exe started as a process under Wine on a machine
// where no Python is registered, with the stand-in installer (which
// registers in the prefix's real registry and puts the stand-in python.exe
// and pip.exe in place, as the real one installs).
#include "support/case_names.h"
#include "support/dos_devices.h"
#include "support/run_fixture.h"
#include "app/command_line.h"
#include "support/gbk.h"
#include "support/script_output.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// How the installer was started, as its record has it.
struct InstallerStart {
    std::string program;      // the copy that ran
    std::string commandLine;  // the whole of it, program included
    std::string directory;    // its current directory
};

// The stand-in installer's SHA-256 as the build worked it out (CMake's,
// apart from the Windows code the program uses); lower-case hex.
std::string StandInDigest()
{
    // The bytes are returned untrimmed, so the file must hold the digits alone. A line end after
    // them would go into the command line and fail the check for 64 characters in
    // InstallerPinTest.
    return ReadFileBytes(ProgramDirectory() + "\\standin\\installer.exe.sha256");
}

// The system's text for a Windows error code, as the refusal quotes it (UTF-8).
std::string SystemTextUtf8(DWORD code)
{
    // IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are passed for them.
    // System messages end in a line break, which the loop below cuts off because the refusal puts
    // the text inside brackets. If the code has no text, length is 0 and the result is an empty
    // string.
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ')) --length;
    // One UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair needs four for its two
    // units), so ten units get a buffer of 30 bytes. The resize after it cuts the string to the
    // bytes really written.
    std::string utf8(length * 3, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

class PythonInstallerTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        share_ = work_ + "\\share";
        fs::create_directories(share_);
        record_ = work_ + "\\installer.record";
        installer_ = PlaceInstaller("python-3.11.9-amd64.exe");
    }

    // The stand-in installer in the share under `name`; its path.
    std::string PlaceInstaller(const std::string& name) const
    {
        const std::string path = share_ + "\\" + name;
        // Overwriting is needed because InstallerRunTest often places the very name that SetUp has
        // already placed; without the flag copy_file would throw.
        fs::copy_file(ProgramDirectory() + "\\standin\\installer.exe", path, fs::copy_options::overwrite_existing);
        return path;
    }

    // Hides the base's Options and adds to its result. The program folders point into the test's
    // directory, which is where the tables get their paths from: a 64-bit installation is expected
    // in {work}\pf\Python311, a 32-bit one in {work}\pf86\Python311-32. Tests set further
    // variables on the returned copy.
    ChildOptions Options() const
    {
        ChildOptions options = PysetupRunTest::Options();
        options.setEnv["PYSETUP_INSTALLER_RECORD"] = record_;
        options.setEnv["PYSETUP_INSTALLER_PAYLOAD"] = ProgramDirectory() + "\\standin";
        options.setEnv["ProgramW6432"] = work_ + "\\pf";
        options.setEnv["ProgramFiles(x86)"] = work_ + "\\pf86";
        options.setEnv["LOCALAPPDATA"] = work_ + "\\local";
        // The documented test setting: 100 ms in place of the 30 s between
        // progress lines and between tries, the number of tries unchanged.
        options.setEnv["PYSETUP_TEST_WAIT_MS"] = "100";
        return options;
    }

    // One entry for each start, in the order of the record's lines. Tests that expect no start,
    // and callbacks that poll during a run, rely on a record that does not exist yet giving an
    // empty list.
    std::vector<InstallerStart> Starts() const
    {
        std::vector<InstallerStart> starts;
        for (const std::string& line : LogLines(ReadFileBytes(record_))) {
            const std::vector<std::string> fields = Fields(line, 3);
            starts.push_back({fields[0], fields[1], fields[2]});
        }
        return starts;
    }

    // The lines of a run that installed into `directory` and went on.
    std::vector<std::string> InstalledRunLines(const std::string& directory, const std::string& code = "0") const
    {
        return {"正在安装 Python: " + installer_,
                "Python 安装程序的日志: " + Log(),
                "Python 安装程序已结束，退出代码: " + code,
                "Python 安装目录: " + directory,
                kAdded,
                kAdded,
                "命令正在执行...",
                "等待命令执行完成后继续",
                kSetInstalledLines,
                kPrompt};
    }

    // Takes a vector, so a test can build its expected output piece by piece, with lines that
    // depend on the case, and still compare the whole of it at once.
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const std::string& line : lines) bytes += Lines({line});
        return bytes;
    }

    // The folders of the runs' own in TEMP that hold the installer's log
    // when there is no /log.
    std::vector<std::string> LogFolders() const
    {
        std::vector<std::string> folders;
        for (const std::string& name : NamesIn(temp_))
            if (std::regex_match(name, std::regex("pysetup-log-[0-9A-F]{8}"))) folders.push_back(name);
        return folders;
    }

    // The installer's log without /log: in the one such folder, kept after
    // the run.
    std::string Log() const
    {
        const std::vector<std::string> folders = LogFolders();
        if (folders.size() != 1) {
            ADD_FAILURE() << folders.size() << " folders of the installer's log in TEMP";
            return "<no single log folder>";
        }
        return temp_ + "\\" + folders[0] + "\\pysetup-python-install.log";
    }

    // Nothing of the run's private folder is left in TEMP.
    void ExpectNoPrivateFolderLeft() const
    {
        // regex_match must cover the whole name: pysetup-1A2B3C4D counts as left over, while
        // pysetup-python-install.log, which may stay in the same folder, does not.
        for (const std::string& name : NamesIn(temp_))
            EXPECT_FALSE(std::regex_match(name, std::regex("pysetup-[0-9A-F]{8}"))) << name << " is left in TEMP";
    }

    // The run changed nothing: no Path entry, no batch, no registration.
    void ExpectNothingChanged() const
    {
        // This looks at the machine's Path, command.cmd and the recorded calls, and not at the
        // Python keys. It can therefore also be used after an installer that ended with 0 and
        // registered something the run did not take.
        EXPECT_EQ(TextOf(MachinePath()), kBasePath);
        EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd")) << "a batch was written";
        EXPECT_TRUE(Calls().empty());
    }

    std::string share_;
    std::string record_;
    std::string installer_;
};

// What /python makes of the installer's run, and where it installs.
struct InstallCase {
    const char* label;
    const char* installer;    // the installer's name in the share
    const char* arguments;    // before "/installer FILE"; "{work}" for the test's directory
    // Has to be checked for nullptr before it goes to Fill, which makes a std::string of its
    // argument.
    const char* targetDir;    // TargetDir's value on its command line; nullptr: none
    const char* directory;    // where the registration points; "{work}" as above
    // Put straight in front of the key's path to form the name looked up in PythonKeys(), hence
    // the space at its end.
    const char* view;         // where it is registered: "HKLM 64-bit " or "HKLM 32-bit "
    const char* tag;
};

class InstallerRunTest : public PythonInstallerTest, public testing::WithParamInterface<InstallCase> {
protected:
    // The tables are built before any fixture has a directory, so they hold the placeholder and
    // the path is put in when the test runs.
    std::string Fill(const char* text) const { return Replace(std::string(text), std::string("{work}"), work_); }
};

TEST_P(InstallerRunTest, InstallsOnceForAllUsersThenTheRunGoesOn)
{
    const InstallCase& c = GetParam();
    installer_ = PlaceInstaller(c.installer);
    ChildOptions options = Options();
    options.arguments = Fill(c.arguments) + " /installer " + installer_;

    const ChildRun run = RunChild(options);

    const std::string directory = Fill(c.directory);
    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_EQ(run.out, Joined(InstalledRunLines(directory))) << c.label;
    // Once, the copy in a new folder right under TEMP.
    const std::vector<InstallerStart> starts = Starts();
    ASSERT_EQ(starts.size(), 1u) << c.label;
    const std::string copyDirectory = starts[0].program.substr(0, starts[0].program.find_last_of('\\'));
    EXPECT_TRUE(std::regex_match(copyDirectory, std::regex(std::regex_replace(temp_, std::regex("\\\\"), "\\\\") +
                                                             "\\\\pysetup-[0-9A-F]{8}")))
        << c.label << ": " << starts[0].program;
    EXPECT_EQ(starts[0].program, copyDirectory + "\\" + c.installer) << c.label;
    const std::string target = c.targetDir ? std::string(" TargetDir=\"") + Fill(c.targetDir) + "\"" : "";
    EXPECT_EQ(starts[0].commandLine, "\"" + starts[0].program +
                                         "\" /quiet /norestart InstallAllUsers=1 PrependPath=0 Include_test=0" +
                                         target + " /log \"" + Log() + "\"")
        << c.label;
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(starts[0].directory, system) << c.label << ": never the directory the run was started in";
    ExpectNoPrivateFolderLeft();
    // The new registration is the one used: Path, the batch, the check.
    ExpectSetUpWith(directory, c.label);
    const std::vector<std::string> keys = PythonKeys();
    const std::string installPathKey =
        std::string(c.view) + "SOFTWARE\\Python\\PythonCore\\" + c.tag + "\\InstallPath";
    EXPECT_NE(std::find(keys.begin(), keys.end(), installPathKey), keys.end()) << c.label;
    EXPECT_NE(ReadFileBytes(Log()).find("Exit code: 0x0"), std::string::npos) << c.label << ": the installer's log";
}

// The relative case expects .\Py311 to become {work}\Py311, so it holds only while the run is
// started with the test's directory as its current one. The last case differs from the second by
// its /python tag alone, which must match what the installer registers.
INSTANTIATE_TEST_SUITE_P(Table, InstallerRunTest, testing::Values(
    InstallCase{"a 64-bit installer, nothing registered", "python-3.11.9-amd64.exe", "", nullptr,
                "{work}\\pf\\Python311", "HKLM 64-bit ", "3.11"},
    InstallCase{"a 32-bit installer: its tag in the 32-bit view, which a run without it does not read",
                "python-3.11.9.exe", "", nullptr, "{work}\\pf86\\Python311-32", "HKLM 32-bit ", "3.11-32"},
    InstallCase{"a directory without python.exe is the target, its final backslash dropped before the quote",
                "python-3.11.9-amd64.exe", "/python {work}\\Py311\\", "{work}\\Py311", "{work}\\Py311",
                "HKLM 64-bit ", "3.11"},
    InstallCase{"a relative directory is the target as a full path", "python-3.11.9-amd64.exe", "/python .\\Py311",
                "{work}\\Py311", "{work}\\Py311", "HKLM 64-bit ", "3.11"},
    InstallCase{"a tag that is not registered, which the installer registers", "python-3.11.9.exe",
                "/python 3.11-32", nullptr, "{work}\\pf86\\Python311-32", "HKLM 32-bit ", "3.11-32"}),
    CaseNumber());

// A registration already there: the installer is not run, whatever FILE is.
struct FoundCase {
    const char* label;
    const char* arguments;  // "{install}" for the stand-in installation
    bool registered;
};

class InstallerNotNeededTest : public PythonInstallerTest, public testing::WithParamInterface<FoundCase> {};

TEST_P(InstallerNotNeededTest, IsNotRunAndOneLineSaysSo)
{
    const FoundCase& c = GetParam();
    // The second case registers nothing, so there only the directory given with /python can make
    // the installer unnecessary.
    if (c.registered) RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    // Not even read: a FILE that is not there does not matter.
    options.arguments = Replace(std::string(c.arguments), std::string("{install}"), install_) + " /installer " +
                        share_ + "\\missing.exe";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Joined({"已找到 Python，不运行安装程序", "Python 安装目录: " + install_, kAdded, kAdded,
                               "命令正在执行...", "等待命令执行完成后继续", kSetInstalledLines, kPrompt}))
        << c.label;
    EXPECT_TRUE(Starts().empty()) << c.label;
    // The count of a run that went all the way: the restart and retry cases of InstallerExitTest
    // expect the same seven calls after an installation.
    EXPECT_EQ(Calls().size(), 7u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerNotNeededTest, testing::Values(
    FoundCase{"registered, found by the locator", "", true},
    FoundCase{"/python names a directory holding python.exe", "/python {install}", false}),
    CaseNumber());

// A registration left behind by a removed installation is no installation:
// the installer runs, and the directory that is not there stays off Path.
struct LeftBehindCase {
    const char* label;
    const char* tag;
    const char* installPath;  // below the test's directory
};

class LeftBehindTest : public PythonInstallerTest, public testing::WithParamInterface<LeftBehindCase> {};

TEST_P(LeftBehindTest, CountsAsNoInstallation)
{
    const LeftBehindCase& c = GetParam();
    RegisterPythonIn(PythonPlace::Machine64, c.tag, Wide(work_ + c.installPath).c_str());
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311"))) << c.label;
    EXPECT_EQ(Starts().size(), 1u) << c.label;
    ExpectSetUpWith(work_ + "\\pf\\Python311", c.label);
}

INSTANTIATE_TEST_SUITE_P(Table, LeftBehindTest, testing::Values(
    LeftBehindCase{"another version's", "3.9", "\\Gone\\"},
    LeftBehindCase{"the same one, which the installer registers again as it was", "3.11", "\\pf\\Python311\\"}),
    CaseNumber());

TEST_F(PythonInstallerTest, ATagTheInstallerDoesNotRegisterEndsTheRun)
{
    ChildOptions options = Options();
    options.arguments = "/python 3.12 /installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Joined({"正在安装 Python: " + installer_, "Python 安装程序的日志: " + Log(),
                               "Python 安装程序已结束，退出代码: 0", "Python 安装程序已结束，但没有找到新注册的 Python",
                               kPrompt}));
    EXPECT_EQ(Starts().size(), 1u);
    ExpectNothingChanged();
    ExpectNoPrivateFolderLeft();
}

// Registrations a run does not take (the 32-bit view, per user) are
// there before: the one that appeared is the new one, not those.
TEST_F(PythonInstallerTest, TakesTheRegistrationThatAppearedNotOnesThereBefore)
{
    // Both registrations are made before the start. A run that looked only at what is registered
    // afterwards would have 3.10-32, 3.9 and 3.11 to choose from; compared with the state before,
    // 3.11 is the only one left. The 32-bit view is not ruled out as such, since InstallerRunTest
    // takes a new 3.11-32 from there.
    InstallStandIns(work_ + "\\Py310-32");
    RegisterPythonIn(PythonPlace::Machine32, "3.10-32", Wide(work_ + "\\Py310-32\\").c_str());
    RegisterPythonIn(PythonPlace::User, "3.9", L"");
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311")));
}

// The installer registers a tag again that was there before without a
// usable InstallPath: same place, same tag, another InstallPath is new.
TEST_F(PythonInstallerTest, ATagRegisteredAgainWithAnotherInstallPathIsTheNewOne)
{
    RegisterPythonIn(PythonPlace::Machine64, "3.11", L"");
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311")));
}

// A per-user registration that appears while the installer runs (a user's
// own install) is not the machine-wide one the run asked for.
TEST_F(PythonInstallerTest, APerUserRegistrationThatAppearsMeanwhileIsNotTheNewOne)
{
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    options.whileRunning = [&](HANDLE) {
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (Starts().empty() && GetTickCount64() < deadline) Sleep(20);
        InstallStandIns(work_ + "\\Py313u");
        RegisterPythonIn(PythonPlace::User, "3.13", Wide(work_ + "\\Py313u\\").c_str());
    };
    options.setEnv["PYSETUP_INSTALLER_DELAY_MS"] = "1500";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311")));
}

// FILE on a share by its UNC path (the prefix maps \\labserver\python),
// pinned, as a share's access often cannot be read.
TEST_F(PythonInstallerTest, RunsACopyOfAnInstallerNamedByItsUncPath)
{
    DosDevices devices;
    // Stops the test here if the mapping cannot be made, since the copy and the run below both go
    // through that path.
    ASSERT_TRUE(devices.Make(L"unc\\labserver\\python"));
    const std::string unc = "\\\\labserver\\python\\python-3.11.9-amd64.exe";
    ASSERT_TRUE(CopyFileA(installer_.c_str(), unc.c_str(), FALSE));
    installer_ = unc;
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_ + " /installer-sha256 " + StandInDigest();

    const ChildRun run = RunChild(options);
    // Deleted before the checks, as a failed ASSERT leaves the test at once and the file would
    // stay behind in the mapped share.
    DeleteFileA(unc.c_str());

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311")));
    const std::vector<InstallerStart> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    // rfind with position 0 can match only at the very start, so this asks whether the program's
    // path begins with the private folder in TEMP and not with the UNC path.
    EXPECT_EQ(starts[0].program.rfind(temp_ + "\\pysetup-", 0), 0u) << starts[0].program;
    ExpectNoPrivateFolderLeft();
}

// Two registrations appeared (another installation ran meanwhile): the run
// cannot tell which is its own.
TEST_F(PythonInstallerTest, TwoNewRegistrationsAreNoneItCanTake)
{
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    options.whileRunning = [&](HANDLE) {
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (Starts().empty() && GetTickCount64() < deadline) Sleep(20);
        InstallStandIns(work_ + "\\Py313");
        RegisterPythonIn(PythonPlace::Machine64, "3.13", Wide(work_ + "\\Py313\\").c_str());
    };
    options.setEnv["PYSETUP_INSTALLER_DELAY_MS"] = "1500";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Joined({"正在安装 Python: " + installer_, "Python 安装程序的日志: " + Log(),
                               "Python 安装程序已结束，退出代码: 0", "Python 安装程序已结束，但没有找到新注册的 Python",
                               kPrompt}));
    ExpectNothingChanged();
}

// The installer's exit code, as a plain code or an HRESULT.
struct ExitCase {
    const char* label;
    const char* exit;  // PYSETUP_INSTALLER_EXIT
    const char* busy;  // PYSETUP_INSTALLER_BUSY: 1618 while the record holds no more lines; nullptr: never
    DWORD runEnds;     // the run's exit code
    size_t starts;     // how often the installer ran
    const char* shown;  // the code as the end line shows it
    bool goesOn;       // the run goes on to Path, the batch and the check
    const char* busyCode = nullptr;  // PYSETUP_INSTALLER_BUSY_CODE: how it says 1618; nullptr: plainly
};

class InstallerExitTest : public PythonInstallerTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(InstallerExitTest, DecidesHowTheRunEnds)
{
    const ExitCase& c = GetParam();
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    options.setEnv["PYSETUP_INSTALLER_EXIT"] = c.exit;
    if (c.busy) options.setEnv["PYSETUP_INSTALLER_BUSY"] = c.busy;
    if (c.busyCode) options.setEnv["PYSETUP_INSTALLER_BUSY_CODE"] = c.busyCode;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.runEnds) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    std::vector<std::string> lines = {"正在安装 Python: " + installer_, "Python 安装程序的日志: " + Log()};
    if (c.busy) lines.push_back("另一个安装正在进行，稍后重试...");
    lines.push_back(std::string("Python 安装程序已结束，退出代码: ") + c.shown);
    if (c.goesOn) {
        const std::vector<std::string> rest = InstalledRunLines(work_ + "\\pf\\Python311");
        lines.insert(lines.end(), rest.begin() + 3, rest.end());
    } else {
        if (c.runEnds == 2)
            lines.push_back(std::string("Python 安装失败，退出代码: ") + c.shown + "，安装日志: " + Log());
        lines.push_back(kPrompt);
    }
    EXPECT_EQ(run.out, Joined(lines)) << c.label;
    const std::vector<InstallerStart> starts = Starts();
    ASSERT_EQ(starts.size(), c.starts) << c.label;
    // Every try runs the same copy.
    for (const InstallerStart& start : starts) EXPECT_EQ(start.commandLine, starts[0].commandLine) << c.label;
    if (!c.goesOn) ExpectNothingChanged();
    if (c.goesOn) EXPECT_EQ(Calls().size(), 7u) << c.label;
    ExpectNoPrivateFolderLeft();
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerExitTest, testing::Values(
    ExitCase{"restart needed: the run goes on and ends with 3010", "3010", nullptr, 3010, 1, "3010", true},
    ExitCase{"the same as an HRESULT", "0x80070BC2", nullptr, 3010, 1, "0x80070BC2", true},
    ExitCase{"a restart started by the installer", "1641", nullptr, 3010, 1, "1641", true},
    ExitCase{"another installation twice, then done: it waits and goes on", "0", "2", 0, 3, "0", true},
    ExitCase{"another installation all along: 20 tries more, then 1618", "0", "1000", 1618, 21, "1618", false},
    ExitCase{"another installation twice, as 1618's HRESULT, then done", "0", "2", 0, 3, "0", true, "0x80070652"},
    ExitCase{"another installation all along, as 1618's HRESULT", "0", "1000", 1618, 21, "0x80070652", false,
             "0x80070652"},
    ExitCase{"failed", "1603", nullptr, 2, 1, "1603", false},
    ExitCase{"failed, as an HRESULT", "0x80070643", nullptr, 2, 1, "0x80070643", false},
    ExitCase{"another version of this product, as an HRESULT", "0x80070666", nullptr, 2, 1, "0x80070666", false},
    ExitCase{"cancelled", "1602", nullptr, 2, 1, "1602", false}),
    CaseNumber());

TEST_F(PythonInstallerTest, RestartNeededButALaterStepUndoneEndsWith2)
{
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    options.setEnv["PYSETUP_INSTALLER_EXIT"] = "3010";
    // Makes a step after the installation fail, so two results compete: 3010 from the installer
    // and 2 from the later step. The 2 must win, since a restart would not complete the setup.
    options.setEnv["PYSETUP_STANDIN_FAIL_INSTALL"] = "cryptography==3.3.2";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    // Both lines are looked for as one piece, so they must follow each other directly. The rest of
    // the output is not compared.
    EXPECT_NE(run.out.find(Lines({"Python 安装程序已结束，退出代码: 3010", "Python 安装目录: " + work_ +
                                                                            "\\pf\\Python311"})),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(Lines({"未安装: cryptography"})), std::string::npos) << run.out;
}

// The pin, in either letter case, and what it refuses.
struct PinCase {
    const char* label;
    bool right;      // the installer's own digest, else another one
    bool capitals;
};

class InstallerPinTest : public PythonInstallerTest, public testing::WithParamInterface<PinCase> {};

TEST_P(InstallerPinTest, RunsOnlyTheBytesItNames)
{
    const PinCase& c = GetParam();
    std::string pin = StandInDigest();
    ASSERT_EQ(pin.size(), 64u);
    if (!c.right) pin[10] = pin[10] == '0' ? '1' : '0';
    if (c.capitals) std::transform(pin.begin(), pin.end(), pin.begin(), [](char x) { return static_cast<char>(toupper(x)); });
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_ + " --INSTALLER-SHA256 " + pin;

    const ChildRun run = RunChild(options);

    if (c.right) {
        EXPECT_EQ(run.exitCode, 0u) << c.label;
        EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311"))) << c.label;
        EXPECT_EQ(Starts().size(), 1u) << c.label;
        return;
    }
    EXPECT_EQ(run.exitCode, 87u) << c.label;
    EXPECT_EQ(run.out, Joined({"Python 安装程序的 SHA-256 不符: " + installer_, kPrompt})) << c.label;
    EXPECT_TRUE(Starts().empty()) << c.label;
    ExpectNothingChanged();
    ExpectNoPrivateFolderLeft();
    EXPECT_TRUE(LogFolders().empty()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerPinTest, testing::Values(
    PinCase{"right", true, false},
    PinCase{"right, in capitals", true, true},
    PinCase{"one digit wrong", false, false},
    PinCase{"one digit wrong, in capitals", false, true}),
    CaseNumber());

// Which part of the location ordinary users may write, and whether a pin
// lets the run go on all the same.
struct LocationCase {
    const char* label;
    // Split at its last backslash into the folder chmod runs in and the name it changes.
    const char* writable;  // relative to the test's directory: what gets "other" write access; "" for nothing
    bool pinned;
    bool runs;
};

class InstallerLocationTest : public PythonInstallerTest, public testing::WithParamInterface<LocationCase> {};

TEST_P(InstallerLocationTest, WithoutAPinRefusesWhatUsersMayReplace)
{
    const LocationCase& c = GetParam();
    // The installer two folders below the share.
    fs::create_directories(share_ + "\\lab\\python");
    fs::rename(installer_, share_ + "\\lab\\python\\python-3.11.9-amd64.exe");
    installer_ = share_ + "\\lab\\python\\python-3.11.9-amd64.exe";
    const std::string writable = std::string("\\") + c.writable;
    if (writable.size() > 1) {
        const size_t slash = writable.find_last_of('\\');
        ASSERT_TRUE(LetEveryoneWrite(work_ + writable.substr(0, slash), writable.substr(slash + 1))) << c.label;
    }
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    if (c.pinned) options.arguments += " /installer-sha256 " + StandInDigest();

    const ChildRun run = RunChild(options);

    if (c.runs) {
        EXPECT_EQ(run.exitCode, 0u) << c.label;
        EXPECT_EQ(Starts().size(), 1u) << c.label;
        return;
    }
    EXPECT_EQ(run.exitCode, 87u) << c.label;
    EXPECT_EQ(run.out, Joined({"Python 安装程序所在位置普通用户可写，请用 /installer-sha256 指定校验值: " + work_ +
                                   writable + "（Everyone）",
                               kPrompt}))
        << c.label;
    EXPECT_TRUE(Starts().empty()) << c.label;
    ExpectNothingChanged();
    ExpectNoPrivateFolderLeft();
}

// In the case of "share" the file and its own folder keep their access, so the refusal must come
// from looking further up than the folder that holds the file. The last case changes the same
// folder as the third, and only the pin makes the difference.
INSTANTIATE_TEST_SUITE_P(Table, InstallerLocationTest, testing::Values(
    LocationCase{"nobody else may write there", "", false, true},
    LocationCase{"the file itself", "share\\lab\\python\\python-3.11.9-amd64.exe", false, false},
    LocationCase{"its folder", "share\\lab\\python", false, false},
    LocationCase{"a folder further up, whose children users may swap", "share", false, false},
    LocationCase{"its folder, with the pin", "share\\lab\\python", true, true}),
    CaseNumber());

// A FILE that is no installer at all.
struct UnusableCase {
    const char* label;
    const char* name;     // in the share
    const char* content;  // nullptr: a directory of that name; "-": nothing there
    const char* reason;   // nullptr: the system's text for "file not found"
};

class InstallerUnusableTest : public PythonInstallerTest, public testing::WithParamInterface<UnusableCase> {};

TEST_P(InstallerUnusableTest, IsRefusedBeforeAnythingRuns)
{
    const UnusableCase& c = GetParam();
    const std::string file = share_ + "\\" + c.name;
    // nullptr has to be asked for first, since the comparison after it makes a std::string of
    // content, which a null pointer does not allow.
    if (!c.content)
        fs::create_directories(file);
    else if (std::string(c.content) != "-")
        std::ofstream(file, std::ios::binary) << c.content;
    ChildOptions options = Options();
    // The pin is well formed but does not belong to these files. With it the writable location is
    // no reason to refuse, and as the expected message is the one about an unusable file, that
    // check must come before the digests are compared.
    options.arguments = "/quiet /installer " + file + " /installer-sha256 " + std::string(64, 'a');

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.label;
    // With /quiet there is no prompt after the message, so this one line is the whole output.
    EXPECT_EQ(run.out, Lines({"无法使用 Python 安装程序: " + file + "（" + (c.reason ? c.reason : SystemTextUtf8(2)) + "）"}))
        << c.label;
    EXPECT_TRUE(Starts().empty()) << c.label;
    ExpectNothingChanged();
    ExpectNoPrivateFolderLeft();
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerUnusableTest, testing::Values(
    UnusableCase{"missing", "python-3.12.1-amd64.exe", "-", nullptr},
    UnusableCase{"a directory", "python-3.12.1-amd64.exe", nullptr, "是目录，不是文件"},
    UnusableCase{"a text file", "python-3.12.1-amd64.exe", "python 3.12.1 for Windows\r\n", "不是 Windows 程序"},
    UnusableCase{"an MZ header that points past its end", "python-3.12.1-amd64.exe",
                 "MZ\x90\x00 this is a DOS stub and nothing more, longer than sixty-four bytes in all.\xF0\xFF\xFF\x7F",
                 "不是 Windows 程序"}),
    CaseNumber());

// If the run started the share's file, or copied it again for the second try, the other program
// would run there and the installation would not be completed.
TEST_F(PythonInstallerTest, ChangingTheFileAfterTheCopyWasTakenChangesNothingThatRuns)
{
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;
    // The first try ends with 1618 only after a while, during which the
    // share's file is replaced by another program; the second try runs.
    options.setEnv["PYSETUP_INSTALLER_BUSY"] = "1";
    options.setEnv["PYSETUP_INSTALLER_DELAY_MS"] = "1500";
    bool replaced = false;
    options.whileRunning = [&](HANDLE) {
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (Starts().empty() && GetTickCount64() < deadline) Sleep(20);
        // Also needs the run to have let go of the share's file by now, since CopyFileA could not
        // write over it while it was held open without shared writing.
        replaced = CopyFileA((ProgramDirectory() + "\\standin\\shell.exe").c_str(), installer_.c_str(), FALSE) != FALSE;
    };

    const ChildRun run = RunChild(options);

    // Without the exchange the rest would pass and prove nothing, so the test stops here.
    ASSERT_TRUE(replaced);
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<InstallerStart> starts = Starts();
    ASSERT_EQ(starts.size(), 2u) << run.out;
    EXPECT_EQ(starts[1].program, starts[0].program);
    // Shows that the other program is still in the share at the end, and that the second try
    // succeeded in spite of it.
    EXPECT_EQ(ReadFileBytes(installer_), ReadFileBytes(ProgramDirectory() + "\\standin\\shell.exe"));
    EXPECT_EQ(Calls().size(), 7u);
}

// The options that never install, with /installer.
struct IgnoredCase {
    const char* label;
    const char* arguments;  // before "/installer FILE"
    DWORD exitCode;
    // May hold {file}, which the test replaces with the installer's path.
    std::vector<std::string> lines;
};

class InstallerIgnoredTest : public PythonInstallerTest, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(InstallerIgnoredTest, RunsNoInstallerAndCopiesNothing)
{
    const IgnoredCase& c = GetParam();
    // Taken before the run and compared with the keys after it, so a registration made or removed
    // by the run would show whatever was there at first.
    const std::vector<std::string> keys = PythonKeys();
    ChildOptions options = Options();
    options.arguments = Replace(std::string(c.arguments), std::string("{work}"), work_) + " /installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    // The case is const and shared, so the placeholder is filled in on a copy.
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines) line = Replace(line, std::string("{file}"), installer_);
    EXPECT_EQ(run.out, Joined(lines)) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_TRUE(Starts().empty()) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": nothing copied, no batch, no log";
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
    EXPECT_EQ(PythonKeys(), keys) << c.label;
}

// The two dry runs differ in the prompt, which /quiet leaves out. /check and /remove end with 2 as
// no Python is registered: giving /installer does not make them fetch one.
INSTANTIATE_TEST_SUITE_P(Table, InstallerIgnoredTest, testing::Values(
    IgnoredCase{"a dry run says it would run it, and nothing more", "/whatif", 0,
                {"[预演] 将运行 Python 安装程序: {file}", std::string("[预演] ") + kPrompt}},
    IgnoredCase{"a dry run for a directory to install into", "/whatif /quiet /python {work}\\Py311", 0,
                {"[预演] 将运行 Python 安装程序: {file}"}},
    IgnoredCase{"/check", "/check", 2, {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", kCheckPrompt}},
    IgnoredCase{"/list", "/list", 0, {"未找到已注册的 Python 安装"}},
    IgnoredCase{"/remove", "/remove /quiet", 2, {"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改"}}),
    CaseNumber());

// A line every interval while it waits, only where a console shows it.
TEST_F(PythonInstallerTest, SaysItIsStillInstallingOnlyOnAConsole)
{
    for (const bool console : {false, true}) {
        for (const std::string& folder : LogFolders()) fs::remove_all(temp_ + "\\" + folder);
        fs::remove(record_);
        ClearPythonRegistrations();
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(kBasePath, REG_EXPAND_SZ));
        ChildOptions options = Options();
        options.arguments = "/quiet /installer " + installer_;
        options.setEnv["PYSETUP_INSTALLER_DELAY_MS"] = "1000";
        options.ownConsole = console;

        const ChildRun run = RunChild(options);

        EXPECT_EQ(run.exitCode, 0u) << console;
        const std::vector<std::string> lines = LogLines(Utf8FromGbk(run.out));
        const auto logLine = std::find(lines.begin(), lines.end(), "Python 安装程序的日志: " + Log());
        const auto endLine = std::find(lines.begin(), lines.end(), "Python 安装程序已结束，退出代码: 0");
        ASSERT_TRUE(logLine != lines.end() && endLine != lines.end()) << run.out;
        const long still = std::count(lines.begin(), lines.end(), "仍在安装...");
        EXPECT_EQ(std::count(logLine, endLine, "仍在安装..."), still) << "only while it waits";
        if (console)
            EXPECT_GE(still, 2) << "about ten in 1 s at 100 ms";
        else
            EXPECT_EQ(still, 0) << "nobody watches a pipe";
    }
}

TEST_F(PythonInstallerTest, ItsLogGoesBesideTheRunsLogWhichHasItsLines)
{
    fs::create_directories(work_ + "\\logs");
    const std::string runLog = work_ + "\\logs\\pysetup.log";
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_ + " /log " + runLog;
    options.setEnv["PYSETUP_INSTALLER_EXIT"] = "1603";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 2u);
    const std::string installerLog = work_ + "\\logs\\pysetup-python-install.log";
    const std::vector<std::string> logged = LogLines(ReadFileBytes(runLog));
    ASSERT_EQ(logged.size(), 7u) << run.out;
    EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()),
              (std::vector<std::string>{"正在安装 Python: " + installer_, "Python 安装程序的日志: " + installerLog,
                                        "Python 安装程序已结束，退出代码: 1603",
                                        "Python 安装失败，退出代码: 1603，安装日志: " + installerLog, kPrompt,
                                        "退出代码: 2"}));
    EXPECT_NE(ReadFileBytes(installerLog).find("Exit code: 0x643"), std::string::npos);
    EXPECT_TRUE(LogFolders().empty()) << "not in TEMP as well";
}

// The name the installer's log once had in TEMP, which every user may
// write under SYSTEM: a file or a link planted there stays as it was.
struct PlantedCase {
    const char* label;
    bool link;  // a symbolic link to a file of someone else's, else a file
};

class PlantedLogTest : public PythonInstallerTest, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLogTest, IsNeitherWrittenThroughNorAppendedTo)
{
    const PlantedCase& c = GetParam();
    const std::string planted = temp_ + "\\pysetup-python-install.log";
    const std::string target = work_ + "\\victim.txt";
    const std::string bytes = "the planted bytes\r\n";
    std::ofstream(c.link ? target : planted, std::ios::binary) << bytes;
    if (c.link) ASSERT_TRUE(PlantSymbolicLink(temp_, "pysetup-python-install.log", "../victim.txt"));
    ChildOptions options = Options();
    options.arguments = "/installer " + installer_;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Joined(InstalledRunLines(work_ + "\\pf\\Python311"))) << c.label;
    EXPECT_EQ(ReadFileBytes(c.link ? target : planted), bytes) << c.label;
    // The log the run's lines name, alone in a folder of the run's own.
    const std::string log = Log();
    EXPECT_NE(ReadFileBytes(log).find("Exit code: 0x0"), std::string::npos) << c.label;
    EXPECT_EQ(NamesIn(log.substr(0, log.find_last_of('\\'))), std::set<std::string>{"pysetup-python-install.log"})
        << c.label;
    ExpectNoPrivateFolderLeft();
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedLogTest, testing::Values(
    PlantedCase{"a file", false},
    PlantedCase{"a link to another file", true}),
    CaseNumber());

// Malformed /installer command lines: the usage and 87, nothing read.
struct FormCase {
    const char* arguments;
    const char* error;
};

class InstallerFormTest : public PythonInstallerTest, public testing::WithParamInterface<FormCase> {};

TEST_P(InstallerFormTest, IsRefusedWithTheUsage)
{
    const FormCase& c = GetParam();
    ChildOptions options = Options();
    options.arguments = c.arguments;

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 87u) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    std::string usage;
    for (const std::string& line : UsageLines()) usage += line + "\r\n";
    // The message comes first and the usage follows, both on the error output, which is why the
    // normal output must be empty. The message repeats the option as it was typed: --INSTALLER,
    // not /installer.
    EXPECT_EQ(run.err, Lines({c.error}) + usage) << c.arguments;
    EXPECT_TRUE(Starts().empty()) << c.arguments;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.arguments;
}

// The three malformed digests have 63 digits, 65 digits, and 64 characters with a final g, so the
// length and the characters are tested apart. An option after /installer is not taken as its file
// name, as the case with /list shows. The last case counts /installer and /INSTALLER as the same
// option. No a.exe is placed, so an attempt to read it would give another message.
INSTANTIATE_TEST_SUITE_P(Table, InstallerFormTest, testing::Values(
    FormCase{"/installer", "/installer 后缺少文件名"},
    FormCase{"/quiet --INSTALLER /list", "--INSTALLER 后缺少文件名"},
    FormCase{"/remove /installer", "/installer 后缺少文件名"},
    FormCase{"/installer a.exe /installer-sha256", "/installer-sha256 后缺少校验值"},
    FormCase{"/installer a.exe /installer-sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
             "/installer-sha256 后须为 64 位十六进制的 SHA-256: "
             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"},
    FormCase{"/installer a.exe /installer-sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefa",
             "/installer-sha256 后须为 64 位十六进制的 SHA-256: "
             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefa"},
    FormCase{"/installer a.exe /installer-sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg",
             "/installer-sha256 后须为 64 位十六进制的 SHA-256: "
             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"},
    FormCase{"/installer-sha256 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
             "/installer-sha256 须与 /installer 同时使用"},
    FormCase{"/installer a.exe /INSTALLER b.exe", "选项重复: /INSTALLER"}),
    CaseNumber());

}  // namespace
