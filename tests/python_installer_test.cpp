// /installer: pysetup.exe started as a process under Wine on a machine
// where no Python is registered, with the stand-in installer (which
// registers in the prefix's real registry and puts the stand-in python.exe
// and pip.exe in place, as the real one installs).
#include "support/case_names.h"
#include "support/run_fixture.h"
#include "support/script_output.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <filesystem>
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

// The SHA-256 of a file through the older CryptoAPI, apart from the CNG
// code the program uses; lower-case hex.
std::string Sha256OfFile(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[32] = {};
    DWORD size = sizeof digest;
    const bool done = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                      CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
                      CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size()), 0) &&
                      CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    EXPECT_TRUE(done) << "CryptoAPI cannot hash " << path << ": error " << GetLastError();
    std::string hex;
    for (const BYTE byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

// The system's text for a Windows error code, as the refusal quotes it.
std::string SystemText(DWORD code)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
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
        log_ = temp_ + "\\pysetup-python-install.log";
    }

    // The stand-in installer in the share under `name`; its path.
    std::string PlaceInstaller(const std::string& name) const
    {
        const std::string path = share_ + "\\" + name;
        fs::copy_file(ProgramDirectory() + "\\standin\\installer.exe", path, fs::copy_options::overwrite_existing);
        return path;
    }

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
                "Python 安装程序的日志: " + log_,
                "Python 安装程序已结束，退出代码: " + code,
                "Python 安装目录: " + directory,
                kAdded,
                kAdded,
                "命令正在执行...",
                "等待命令执行完成后继续",
                kSetInstalledLines,
                kPrompt};
    }

    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const std::string& line : lines) bytes += Lines({line});
        return bytes;
    }

    // Nothing of the run's private folder is left in TEMP.
    void ExpectNoPrivateFolderLeft() const
    {
        for (const std::string& name : NamesIn(temp_))
            EXPECT_FALSE(std::regex_match(name, std::regex("pysetup-[0-9A-F]{8}"))) << name << " is left in TEMP";
    }

    // The run changed nothing: no Path entry, no batch, no registration.
    void ExpectNothingChanged() const
    {
        EXPECT_EQ(TextOf(MachinePath()), kBasePath);
        EXPECT_FALSE(fs::exists(temp_ + "\\command.cmd")) << "a batch was written";
        EXPECT_TRUE(Calls().empty());
    }

    std::string share_;
    std::string record_;
    std::string installer_;
    std::string log_;  // where the installer's log goes without /log
};

// What /python makes of the installer's run, and where it installs.
struct InstallCase {
    const char* label;
    const char* installer;    // the installer's name in the share
    const char* arguments;    // before "/installer FILE"; "{work}" for the test's directory
    const char* targetDir;    // TargetDir's value on its command line; nullptr: none
    const char* directory;    // where the registration points; "{work}" as above
    const char* view;         // where it is registered: "HKLM 64-bit " or "HKLM 32-bit "
    const char* tag;
};

class InstallerRunTest : public PythonInstallerTest, public testing::WithParamInterface<InstallCase> {
protected:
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
                                         target + " /log \"" + log_ + "\"")
        << c.label;
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(starts[0].directory, system) << c.label << ": never the directory the run was started in";
    ExpectNoPrivateFolderLeft();
    // The new registration is the one used: Path, the batch, the check.
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(directory) + L";" + Wide(directory) + L"\\Scripts")
        << c.label;
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 7u) << c.label;
    EXPECT_EQ(calls[0].program, directory + "\\Scripts\\pip.exe") << c.label;
    EXPECT_EQ(calls[1].program, directory + "\\python.exe") << c.label;
    const std::vector<std::string> keys = PythonKeys();
    const std::string installPathKey =
        std::string(c.view) + "SOFTWARE\\Python\\PythonCore\\" + c.tag + "\\InstallPath";
    EXPECT_NE(std::find(keys.begin(), keys.end(), installPathKey), keys.end()) << c.label;
    EXPECT_NE(ReadFileBytes(log_).find("Exit code: 0x0"), std::string::npos) << c.label << ": the installer's log";
}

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

}  // namespace
