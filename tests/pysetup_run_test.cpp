// pysetup.exe started as a process under Wine, against the prefix's real
// registry, with a stand-in Python installation that records what the
// setup script asked of it.
#include "app/setup_script.h"
#include "support/broadcast_listener.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/gbk.h"
#include "support/registry_scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::wstring kBasePath = L"%SystemRoot%\\system32;%SystemRoot%";

// The lines as the console gets them: GBK bytes, each ended by CR LF.
std::string Lines(std::initializer_list<std::string> utf8Lines)
{
    std::string bytes;
    for (const std::string& line : utf8Lines) bytes += Gbk(line) + "\r\n";
    return bytes;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `text` with every `from` replaced by `to`; the tables' placeholders.
template <typename String>
String Replace(String text, const String& from, const String& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One call of a stand-in, as its log line records it.
struct Call {
    std::string program;
    std::string arguments;
    std::string directory;
    std::string searchPath = {};  // the PATH it was given; not compared, checked by the fixture
    bool operator==(const Call& other) const
    {
        return program == other.program && arguments == other.arguments && directory == other.directory;
    }
};

std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << call.program << " [" << call.arguments << "] in " << call.directory;
}

// Moves a file out of the way for the life of the object.
class HiddenFile {
public:
    explicit HiddenFile(std::string path) : path_(std::move(path))
    {
        hidden_ = MoveFileA(path_.c_str(), (path_ + ".hidden").c_str()) != FALSE;
    }
    ~HiddenFile()
    {
        if (hidden_) MoveFileA((path_ + ".hidden").c_str(), path_.c_str());
    }
    bool hidden() const { return hidden_; }

private:
    std::string path_;
    bool hidden_;
};

// Takes every right on a key away for the life of the object, and puts the
// key's own access list back afterwards through a handle opened before.
class DeniedKey {
public:
    DeniedKey(HKEY root, const char* path)
    {
        if (RegOpenKeyExA(root, path, 0, READ_CONTROL | WRITE_DAC | KEY_WOW64_64KEY, &key_) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
            return;
        ACL empty;
        InitializeAcl(&empty, sizeof empty, ACL_REVISION);
        SECURITY_DESCRIPTOR denied;
        InitializeSecurityDescriptor(&denied, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&denied, TRUE, &empty, FALSE);
        denied_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &denied) == ERROR_SUCCESS;
    }
    ~DeniedKey()
    {
        if (denied_) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
        if (key_) RegCloseKey(key_);
    }
    bool denied() const { return denied_; }

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> saved_;
    bool denied_ = false;
};

class PysetupRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        work_ = std::string(temp) + "pysetup-run";
        fs::remove_all(work_);
        fs::create_directories(work_ + "\\temp");
        temp_ = work_ + "\\temp";
        log_ = work_ + "\\standin.log";
        shellLog_ = work_ + "\\shell.log";
        install_ = work_ + "\\Python39";
        InstallStandIns(install_);
        decoy_ = work_ + "\\decoy";
        InstallDecoyStandIns(decoy_);
        ClearPythonRegistrations();
        WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(kBasePath, REG_EXPAND_SZ));
    }

    void TearDown() override
    {
        ExpectNoDecoyInPlaceOfTheInstallation();
        ClearPythonRegistrations();
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    void RegisterInstall(const std::wstring& installPath) const
    {
        RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "3.9", installPath);
    }

    ChildOptions Options() const
    {
        ChildOptions options;
        options.program = ProgramDirectory() + "\\pysetup.exe";
        options.currentDirectory = work_;
        options.setEnv["TEMP"] = temp_;
        options.setEnv["PYSETUP_STANDIN_LOG"] = log_;
        // Another Python on the PATH the program inherits, as on many
        // machines (an older Python, the python.exe app alias).
        options.setEnv["PATH"] = decoy_ + ";" + InheritedPath();
        options.input = "\r\n";
        return options;
    }

    static std::string InheritedPath()
    {
        std::string path(GetEnvironmentVariableA("PATH", nullptr, 0), '\0');
        path.resize(GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size())));
        return path;
    }

    static RawValue MachinePath() { return ReadRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path"); }

    std::vector<Call> Calls() const
    {
        std::vector<Call> calls;
        std::istringstream log(ReadFileBytes(log_));
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t first = line.find('\t');
            const size_t second = line.find('\t', first + 1);
            const size_t third = line.find('\t', second + 1);
            calls.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                             line.substr(second + 1, third - second - 1), line.substr(third + 1)});
        }
        return calls;
    }

    // A decoy's call is right only when no other directory on the PATH it
    // was given holds a program of that name: the program puts the located
    // installation's directories there, and they must come before the
    // inherited PATH.
    void ExpectNoDecoyInPlaceOfTheInstallation() const
    {
        for (const Call& call : Calls()) {
            const size_t slash = call.program.find_last_of('\\');
            if (_stricmp(call.program.substr(0, slash).c_str(), decoy_.c_str()) != 0) continue;
            std::istringstream entries(call.searchPath);
            for (std::string entry; std::getline(entries, entry, ';');) {
                if (!entry.empty() && _stricmp(entry.c_str(), decoy_.c_str()) != 0 &&
                    fs::exists(entry + call.program.substr(slash)))
                    ADD_FAILURE() << "the batch ran " << call.program << " [" << call.arguments
                                  << "] from the inherited PATH, though " << entry
                                  << " holds one and the PATH was " << call.searchPath;
            }
        }
    }

    // One start of the stand-in shell, as its log line records it.
    struct ShellStart {
        bool showStateGiven;
        unsigned showState;
        std::string commandLine;
    };

    std::vector<ShellStart> ShellStarts() const
    {
        std::vector<ShellStart> starts;
        std::istringstream log(ReadFileBytes(shellLog_));
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t first = line.find('\t');
            const size_t second = line.find('\t', first + 1);
            starts.push_back({line.substr(0, first) == "1",
                              static_cast<unsigned>(std::stoul(line.substr(first + 1, second - first - 1))),
                              line.substr(second + 1)});
        }
        return starts;
    }

    // SOFTWARE\Python, keys and values, machine-wide in both views and per user.
    static std::vector<std::string> PythonKeys()
    {
        std::vector<std::string> lines;
        const std::pair<const char*, std::vector<std::string>> trees[] = {
            {"HKLM 64-bit ", KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY)},
            {"HKLM 32-bit ", KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_32KEY)},
            {"HKCU ", KeyTree(HKEY_CURRENT_USER, "SOFTWARE\\Python")},
        };
        for (const auto& [root, tree] : trees)
            for (const std::string& line : tree) lines.push_back(root + line);
        return lines;
    }

    std::string work_;
    std::string temp_;
    std::string log_;
    std::string install_;
    std::string decoy_;     // python.exe and pip.exe, first on the PATH the program inherits
    std::string shellLog_;  // where the stand-in shell records its starts

private:
    // Constructed before SetUp and put back after TearDown.
    SavedValue savedPath_{HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path"};
};

const char kScriptTail[] =
    "python.exe -m pip install --upgrade pip\r\n"
    "pip install scrapy\r\n"
    "pip install cryptography==3.3.2\r\n"
    "pip install pyOpenSSL==20.0.1\r\n"
    "pip install twisted==21.2.0\r\n"
    "pip show cryptography pyOpenSSL twisted\r\n";

std::string ExpectedBatch()
{
    return std::string("pip config set global.index-url ") + PackageIndexUrl + "\r\n" + kScriptTail + "\r\n";
}

TEST_F(PysetupRunTest, RegistersBothDirectoriesRunsTheScriptAndWaitsForIt)
{
    RegisterInstall(Wide(install_ + "\\"));
    std::ofstream(temp_ + "\\command.cmd", std::ios::binary) << std::string(2000, '#');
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
                              "配置完成，按Enter退出..."}));
    // The same first line, byte for byte, as a GBK console expects it.
    EXPECT_EQ(run.out.substr(0, 17), "Python \xB0\xB2\xD7\xB0\xC4\xBF\xC2\xBC: ");

    const RawValue path = MachinePath();
    EXPECT_EQ(path.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(TextOf(path), kBasePath + L";" + Wide(install_) + L";" + Wide(install_) + L"\\Scripts");
    EXPECT_EQ(listener.EnvironmentChanges(), 2);

    EXPECT_EQ(ReadFileBytes(temp_ + "\\command.cmd"), ExpectedBatch());

    const std::string pip = install_ + "\\Scripts\\pip.exe";
    const std::vector<Call> expected = {
        {pip, std::string("config set global.index-url ") + PackageIndexUrl, work_},
        {install_ + "\\python.exe", "-m pip install --upgrade pip", work_},
        {pip, "install scrapy", work_},
        {pip, "install cryptography==3.3.2", work_},
        {pip, "install pyOpenSSL==20.0.1", work_},
        {pip, "install twisted==21.2.0", work_},
        {pip, "show cryptography pyOpenSSL twisted", work_},
    };
    EXPECT_EQ(Calls(), expected);
}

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
    std::wstring Fill(const wchar_t* text) const
    {
        std::wstring upper = Wide(install_);
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
        return Replace(Replace(std::wstring(text), std::wstring(L"{dir}"), Wide(install_)),
                       std::wstring(L"{DIR}"), upper);
    }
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
                              "等待命令执行完成后继续", "配置完成，按Enter退出..."}))
        << c.label;
    const RawValue after = MachinePath();
    EXPECT_EQ(TextOf(after), Fill(c.after)) << c.label;
    EXPECT_EQ(after.type, c.exists ? c.type : static_cast<DWORD>(REG_EXPAND_SZ)) << c.label;
    EXPECT_EQ(listener.EnvironmentChanges(), c.broadcasts) << c.label;
}

const char kAdded[] = "新路径已成功添加到PATH中";
const char kPresent[] = "新路径已经存在于PATH中";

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

    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, "PATH 过长，未添加: " + install_ + "\\Scripts",
                              "命令正在执行...", "等待命令执行完成后继续", "配置完成，按Enter退出..."}));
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
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, notOpen, notOpen, "命令正在执行...",
                                  "等待命令执行完成后继续", "配置完成，按Enter退出..."}));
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
    RegisterInstall(Wide(Fill(c.registered)));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + Fill(c.shown), kAdded, kAdded, "命令正在执行...",
                              "等待命令执行完成后继续", "配置完成，按Enter退出..."}))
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

TEST_F(PysetupRunTest, DirectoryWhoseFullPathDoesNotFitIsNotAdded)
{
    // 255 bytes fit a full path; with "\\Scripts" (263) it does not.
    const std::string directory = "C:\\" + std::string(252, 'd');
    RegisterInstall(Wide(directory));

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + directory, kAdded,
                              "路径过长，未添加到PATH中: " + directory + "\\Scripts", "命令正在执行...",
                              "等待命令执行完成后继续", "配置完成，按Enter退出..."}));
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

TEST_F(PysetupRunTest, NothingRegisteredLeavesPathAloneAndStillRunsTheScript)
{
    BroadcastListener listener;
    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({"Python 安装目录: ", "未找到已注册的 Python 安装，PATH 未修改", "命令正在执行...",
                              "等待命令执行完成后继续", "配置完成，按Enter退出..."}));
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_EQ(listener.EnvironmentChanges(), 0);
    EXPECT_TRUE(fs::exists(temp_ + "\\command.cmd"));
}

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

// The batch directory and what becomes of the script step; "{temp}" stands
// for the test's temporary directory, "{250 t}" for as many letters t.
struct ScriptStepCase {
    const char* label;
    const char* temp;
    bool withoutCmd;  // the 32-bit cmd.exe hidden: the shell cannot start a batch file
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
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.setEnv["TEMP"] = Fill(c.temp);

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"Python 安装目录: " + install_, kAdded, kAdded, Fill(c.line),
                              "配置完成，按Enter退出..."}))
        << c.label;
    EXPECT_TRUE(Calls().empty()) << c.label;
    EXPECT_EQ(fs::exists(temp_ + "\\command.cmd"), c.withoutCmd) << "written only where TEMP allowed it";
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptStepTest, testing::Values(
    ScriptStepCase{"TEMP names a missing directory", "{temp}\\no-such-directory", false,
                   "执行过程中发生错误: Invalid filename"},
    ScriptStepCase{"the batch path would not fit MAX_PATH",
                   "{temp}\\{250 t}", false, "执行过程中发生错误: I/O error 206"},
    // With TEMP ending in a backslash the reported path has no doubled one.
    ScriptStepCase{"the shell refuses the batch file", "{temp}\\", true,
                   "无法执行批处理文件: {temp}\\command.cmd"}),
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

TEST_F(PysetupRunTest, RedirectedOutputIsHeldInFullBuffersWhileThePromptWaits)
{
    RegisterInstall(Wide(install_));
    ChildOptions options = Options();
    options.input.clear();
    std::string whileWaiting;
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // The first full buffer goes out only after the batch has ended;
        // then the program waits for its line with the rest still held.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (outputSoFar().empty() && GetTickCount64() < deadline) Sleep(20);
        Sleep(500);
        whileWaiting = outputSoFar();
    };

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    const std::string all = Lines({"Python 安装目录: " + install_, kAdded, kAdded, "命令正在执行...",
                                   "等待命令执行完成后继续", "配置完成，按Enter退出..."});
    ASSERT_GT(all.size(), 128u);
    ASSERT_LT(all.size(), 256u);
    EXPECT_EQ(whileWaiting, all.substr(0, 128));
    EXPECT_EQ(run.out, all);
}

TEST_F(PysetupRunTest, StandardInputAtItsEndEndsTheRunAtOnce)
{
    ChildOptions options = Options();
    options.input.clear();
    const ChildRun run = RunChild(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out.substr(run.out.size() - Lines({"配置完成，按Enter退出..."}).size()),
              Lines({"配置完成，按Enter退出..."}));
}

}  // namespace
