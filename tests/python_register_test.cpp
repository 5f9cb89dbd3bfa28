// /register DIR and /remove DIR /unregister: pysetup.exe started as a
// process under Wine, with runtimes copied into folders as a deployment
// engine copies them (python.exe, Lib, perhaps Scripts\pip.exe), against the
// prefix's real registry in both views and its machine Path.
#include "app/command_line.h"
#include "support/case_names.h"
#include "support/run_fixture.h"
#include "support/work_directory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

constexpr char kProgramFilesRuntime[] = "C:\\Program Files\\Python316";

enum class Machine { X86, Amd64, Arm64, Arm32 };

// The file version python.org's builds carry: 3.16.0 final.
constexpr std::array<WORD, 4> k3160 = {3, 16, 150, 1013};

// The bytes of a stand-in python.exe for `machine`: AMD64 the 64-bit build
// of the recording stand-in, x86 the 32-bit one, ARM64 and ARM32 the 32-bit
// one with its PE machine field rewritten (read by the program, not run);
// its file version made `version`.
std::string StandInPython(Machine machine, const std::array<WORD, 4>& version)
{
    std::string bytes = ReadFileBytes(ProgramDirectory() + (machine == Machine::Amd64 ? "\\standin\\amd64\\python.exe"
                                                                                       : "\\standin\\python.exe"));
    EXPECT_GT(bytes.size(), 1024u);
    DWORD header = 0;
    std::memcpy(&header, bytes.data() + 60, sizeof header);
    const WORD field = machine == Machine::Arm64 ? 0xAA64 : machine == Machine::Arm32 ? 0x1C4 : 0;
    if (field) std::memcpy(&bytes[header + 4], &field, sizeof field);
    const size_t fixed = bytes.find(std::string("\xBD\x04\xEF\xFE", 4));
    EXPECT_NE(fixed, std::string::npos) << "the stand-in carries a version resource";
    const DWORD high = MAKELONG(version[1], version[0]), low = MAKELONG(version[3], version[2]);
    std::memcpy(&bytes[fixed + 8], &high, sizeof high);
    std::memcpy(&bytes[fixed + 12], &low, sizeof low);
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A runtime copied into `directory`: python.exe, Lib and, with `pip`, the
// stand-in Scripts\pip.exe.
void MakeRuntime(const std::string& directory, Machine machine, const std::array<WORD, 4>& version = k3160,
                 bool pip = true)
{
    fs::create_directories(directory + "\\Lib\\site-packages");
    WriteBytes(directory + "\\python.exe", StandInPython(machine, version));
    if (!pip) return;
    fs::create_directories(directory + "\\Scripts");
    fs::copy_file(ProgramDirectory() + "\\standin\\pip.exe", directory + "\\Scripts\\pip.exe");
}

// One line of KeyTree for a REG_SZ value holding `text` (ASCII).
std::string ValueLine(const std::string& key, const std::string& name, const std::string& text)
{
    std::string line = key + " [" + name + "] 1:";
    char hex[4];
    for (const char c : text + '\0') {
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        line += hex;
    }
    return line;
}

// Everything under SOFTWARE\Python of one view when the only registration
// there is `tag`, as python.org's installer writes it for all users.
std::vector<std::string> RegistrationTree(const std::string& tag, const std::string& directory,
                                          const std::string& displayName, const std::string& version,
                                          const std::string& majorMinor, const std::string& bits)
{
    const std::string key = "SOFTWARE\\Python\\PythonCore\\" + tag;
    std::vector<std::string> lines = {
        "SOFTWARE\\Python",
        "SOFTWARE\\Python\\PythonCore",
        key,
        ValueLine(key, "DisplayName", displayName),
        ValueLine(key, "SupportUrl", "https://www.python.org/"),
        ValueLine(key, "Version", version),
        ValueLine(key, "SysVersion", majorMinor),
        ValueLine(key, "SysArchitecture", bits),
        key + "\\InstallPath",
        ValueLine(key + "\\InstallPath", "", directory + "\\"),
        ValueLine(key + "\\InstallPath", "ExecutablePath", directory + "\\python.exe"),
    };
    std::sort(lines.begin(), lines.end());
    return lines;
}

FILETIME KeyWritten(const std::string& path, REGSAM view)
{
    FILETIME written = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written);
        RegCloseKey(key);
    }
    return written;
}

// One argument in quotes; a final backslash doubled, so that it does not
// escape the quote.
std::string Quoted(const std::string& path)
{
    return "\"" + path + (path.back() == '\\' ? "\\\"" : "\"");
}

class PythonRegisterTest : public PysetupRunTest {
protected:
    void SetUp() override
    {
        PysetupRunTest::SetUp();
        // A machine where nothing of Python was ever registered.
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", view);
        DeleteTree(HKEY_CURRENT_USER, "SOFTWARE\\Python");
    }

    void TearDown() override
    {
        PysetupRunTest::TearDown();
        for (const std::string& left : RemoveTree(kProgramFilesRuntime))
            ADD_FAILURE() << "the tear-down cannot remove " << left;
    }

    ChildOptions Options() const
    {
        ChildOptions options = PysetupRunTest::Options();
        options.setEnv["PYSETUP_STANDIN_ENSUREPIP"] = ProgramDirectory() + "\\standin\\pip.exe";
        return options;
    }

    ChildRun Run(const std::string& arguments) const
    {
        ChildOptions options = Options();
        options.arguments = arguments;
        return RunChild(options);
    }

    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const std::string& line : lines) bytes += Lines({line});
        return bytes;
    }

    // The lines of a run that goes on with `directory` after `first`.
    static std::vector<std::string> RunLines(const std::string& first, const std::string& directory,
                                             const char* pathLine = kAdded)
    {
        return {first,           "Python 安装目录: " + directory, pathLine, pathLine, "命令正在执行...",
                "等待命令执行完成后继续", kSetInstalledLines, kPrompt};
    }

    std::string Batch() const { return ReadFileBytes(temp_ + "\\command.cmd"); }
};

// The Path step's warning about a Scripts folder that is not there yet
// (GBK, with its line end): its security cannot be read.
std::string MissingScriptsWarning(const std::string& directory, const std::string& prefix = "")
{
    return Gbk(prefix + "警告: 普通用户可写，放在系统PATH中存在提权风险: " + directory + "\\Scripts（无法读取其安全信息: ") +
           SystemText(ERROR_FILE_NOT_FOUND) + Gbk("）") + "\r\n";
}

// A runtime of each platform, registered where python.org's installer of
// that platform registers for all users.
struct PlatformCase {
    const char* label;
    Machine machine;
    const char* directory;  // "{work}" for the test's directory
    std::array<WORD, 4> version;
    const char* tag;
    REGSAM view;
    const char* displayName;
    const char* shownVersion;
    const char* majorMinor;
    const char* bits;
    bool runs;          // the image runs here: the batch's python.exe call is made
    const char* listed;  // its /list line, "{dir}" for the directory
};

class RegisterPlatformTest : public PythonRegisterTest, public testing::WithParamInterface<PlatformCase> {};

TEST_P(RegisterPlatformTest, RegistersOnceThenTheRunGoesOnWithIt)
{
    const PlatformCase& c = GetParam();
    const std::string directory = Replace(std::string(c.directory), std::string("{work}"), work_);
    MakeRuntime(directory, c.machine, c.version);
    const REGSAM other = c.view == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

    const ChildRun run = Run("/register " + Quoted(directory));

    EXPECT_EQ(run.exitCode, 0u) << c.label << run.out;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_EQ(run.out, Joined(RunLines(std::string("已注册 Python ") + c.shownVersion + ": " + directory, directory)))
        << c.label;
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", c.view),
              RegistrationTree(c.tag, directory, c.displayName, c.shownVersion, c.majorMinor, c.bits))
        << c.label;
    EXPECT_TRUE(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", other).empty()) << c.label;
    EXPECT_TRUE(KeyTree(HKEY_CURRENT_USER, "SOFTWARE\\Python").empty()) << c.label;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(directory) + L";" + Wide(directory) + L"\\Scripts")
        << c.label;
    EXPECT_EQ(Batch(), ExpectedBatch()) << c.label;
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), c.runs ? 7u : 6u) << c.label;
    for (const Call& call : calls)
        EXPECT_EQ(call.program, directory + (call.arguments.rfind("-m pip", 0) == 0 ? "\\python.exe"
                                                                                    : "\\Scripts\\pip.exe"))
            << c.label << ": " << call;

    const std::vector<std::string> registered = PythonKeys();
    const std::string tagKey = std::string("SOFTWARE\\Python\\PythonCore\\") + c.tag;
    const FILETIME written = KeyWritten(tagKey, c.view);
    const ChildRun list = Run("/list");
    EXPECT_EQ(list.out, Lines({Replace(std::string(c.listed), std::string("{dir}"), directory)})) << c.label;

    // A second run finds it registered, writes nothing and goes on.
    const ChildRun again = Run("/register " + Quoted(directory + "\\"));

    EXPECT_EQ(again.exitCode, 0u) << c.label;
    EXPECT_EQ(again.out,
              Joined(RunLines("已注册: " + directory + "（" + c.tag + "）", directory, kPresent)))
        << c.label;
    EXPECT_EQ(PythonKeys(), registered) << c.label;
    EXPECT_TRUE(KeyWritten(tagKey, c.view) == written) << c.label << ": the key was written again";
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterPlatformTest, testing::Values(
    PlatformCase{"AMD64 in Program Files: the 64-bit view, the one a run takes", Machine::Amd64,
                 kProgramFilesRuntime, k3160, "3.16", KEY_WOW64_64KEY, "Python 3.16 (64-bit)", "3.16.0", "3.16",
                 "64bit", true, "* 3.16  HKLM  {dir}\\"},
    PlatformCase{"x86: X.Y-32 in the 32-bit view", Machine::X86, "{work}\\Py312-32", {3, 12, 10150, 1013},
                 "3.12-32", KEY_WOW64_32KEY, "Python 3.12 (32-bit)", "3.12.10", "3.12", "32bit", true,
                 "  3.12-32  HKLM 32 位  {dir}\\ （32 位视图，用 /python 选择）"},
    PlatformCase{"ARM64, a release candidate: X.Y-arm64 in the 64-bit view", Machine::Arm64, "{work}\\Py313arm",
                 {3, 13, 122, 0}, "3.13-arm64", KEY_WOW64_64KEY, "Python 3.13 (ARM64)", "3.13.0rc2", "3.13", "64bit",
                 false, "* 3.13-arm64  HKLM  {dir}\\"}),
    CaseNumber());

// Only a machine-wide registration in the same view holds the tag: a
// user's own Python of that version, and an old 32-bit one registered in
// the 32-bit view without "-32", are other registrations.
TEST_F(PythonRegisterTest, TheTagElsewhereDoesNotStandInTheWay)
{
    const std::string directory = work_ + "\\Py316";
    MakeRuntime(directory, Machine::Amd64);
    RegisterPythonIn(PythonPlace::User, "3.16", Wide(work_ + "\\Mine\\").c_str());
    RegisterPythonIn(PythonPlace::Machine32, "3.16", Wide(work_ + "\\Old32\\").c_str());

    const ChildRun run = Run("/register " + directory);

    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(TextOf(ReadRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python\\PythonCore\\3.16\\InstallPath", "",
                             KEY_WOW64_64KEY)),
              Wide(directory + "\\"));
}

TEST_F(PythonRegisterTest, AWindowedPythonIsRegisteredToo)
{
    const std::string directory = work_ + "\\Py316";
    MakeRuntime(directory, Machine::X86);
    WriteBytes(directory + "\\pythonw.exe", StandInPython(Machine::X86, k3160));

    const ChildRun run = Run("/register " + directory);

    EXPECT_EQ(run.exitCode, 0u) << run.out;
    const std::string key = "SOFTWARE\\Python\\PythonCore\\3.16-32\\InstallPath";
    EXPECT_EQ(TextOf(ReadRaw(HKEY_LOCAL_MACHINE, key, "WindowedExecutablePath", KEY_WOW64_32KEY)),
              Wide(directory + "\\pythonw.exe"));
}

// The NuGet package's runtime has no pip: Python's ensurepip brings it
// before the batch's first line, which needs it.
TEST_F(PythonRegisterTest, WithoutPipTheBatchBringsItFirst)
{
    MakeRuntime(kProgramFilesRuntime, Machine::Amd64, k3160, false);
    const std::string directory = kProgramFilesRuntime;

    const ChildRun run = Run("/register " + Quoted(directory));

    EXPECT_EQ(run.exitCode, 0u) << run.out;
    std::string lines = Joined(RunLines("已注册 Python 3.16.0: " + directory, directory));
    const std::string added = Lines({kAdded, kAdded});
    lines.insert(lines.find(added) + added.size(), MissingScriptsWarning(directory));
    EXPECT_EQ(run.out, lines);
    EXPECT_EQ(Batch(), "python.exe -m ensurepip --default-pip\r\n" + ExpectedBatch());
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], (Call{directory + "\\python.exe", "-m ensurepip --default-pip", directory, "1"}));
    EXPECT_EQ(calls[1].program, directory + "\\Scripts\\pip.exe");
}

// What is refused before anything changes.
struct RefusalCase {
    const char* label;
    std::function<void(const std::string& directory, const std::string& work)> make;
    const char* argument;  // the DIR given; "{dir}" for the runtime's folder, "{work}" for the test's
    const char* line;      // "{dir}" as above
};

class RegisterRefusalTest : public PythonRegisterTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RegisterRefusalTest, ChangesNothing)
{
    const RefusalCase& c = GetParam();
    const std::string directory = work_ + "\\Py316";
    c.make(directory, work_);
    const std::vector<std::string> keys = PythonKeys();
    const RawValue path = MachinePath();
    const auto fill = [&](const char* text) {
        return Replace(Replace(std::string(text), std::string("{dir}"), directory), std::string("{work}"), work_);
    };

    const ChildRun run = Run("/register " + fill(c.argument));

    EXPECT_EQ(run.exitCode, 87u) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    EXPECT_EQ(run.out, Lines({fill(c.line), kPrompt})) << c.label;
    EXPECT_EQ(PythonKeys(), keys) << c.label;
    EXPECT_EQ(MachinePath().data, path.data) << c.label;
    EXPECT_EQ(MachinePath().type, path.type) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": no batch";
    EXPECT_TRUE(Calls().empty()) << c.label;
}

const auto kRuntime = [](const std::string& directory, const std::string&) { MakeRuntime(directory, Machine::X86); };

INSTANTIATE_TEST_SUITE_P(Table, RegisterRefusalTest, testing::Values(
    RefusalCase{"no python.exe",
                [](const std::string& directory, const std::string&) { fs::create_directories(directory + "\\Lib"); },
                "{dir}", "无法注册 Python: {dir}（没有 python.exe）"},
    RefusalCase{"no Lib",
                [](const std::string& directory, const std::string&) {
                    MakeRuntime(directory, Machine::X86);
                    fs::remove_all(directory + "\\Lib");
                },
                "{dir}", "无法注册 Python: {dir}（没有 Lib 目录）"},
    RefusalCase{"a text file as python.exe",
                [](const std::string& directory, const std::string&) {
                    MakeRuntime(directory, Machine::X86);
                    WriteBytes(directory + "\\python.exe", "#!/usr/bin/env python3\r\nprint('hello')\r\n");
                },
                "{dir}", "无法注册 Python: {dir}（python.exe 不是 Windows 程序）"},
    RefusalCase{"no version resource",
                [](const std::string& directory, const std::string&) {
                    MakeRuntime(directory, Machine::X86);
                    fs::copy_file(ProgramDirectory() + "\\standin\\pip.exe", directory + "\\python.exe",
                                  fs::copy_options::overwrite_existing);
                },
                "{dir}", "无法注册 Python: {dir}（python.exe 没有版本信息）"},
    RefusalCase{"a version not numbered as CPython's builds number it",
                [](const std::string& directory, const std::string&) {
                    MakeRuntime(directory, Machine::X86, {3, 16, 0, 0});
                },
                "{dir}", "无法注册 Python: {dir}（python.exe 的版本不是 CPython 的编号）"},
    RefusalCase{"a program for another platform (ARM32)",
                [](const std::string& directory, const std::string&) { MakeRuntime(directory, Machine::Arm32); },
                "{dir}", "无法注册 Python: {dir}（python.exe 不是 x86、AMD64 或 ARM64 的程序）"},
    RefusalCase{"a relative DIR", kRuntime, "Py316", "无法注册 Python: Py316（不是本机的绝对路径）"},
    RefusalCase{"a DIR relative to a drive's current directory", kRuntime, "C:Py316",
                "无法注册 Python: C:Py316（不是本机的绝对路径）"},
    RefusalCase{"a share", kRuntime, "\\\\server\\share\\Py316",
                "无法注册 Python: \\\\server\\share\\Py316（不是本机的绝对路径）"},
    RefusalCase{"a semicolon, which would split the Path entry",
                [](const std::string&, const std::string& work) { MakeRuntime(work + "\\Py;316", Machine::X86); },
                "{work}\\Py;316", "无法注册 Python: {work}\\Py;316（路径含有分号或引号）"},
    RefusalCase{"a DIR Everyone may write",
                [](const std::string& directory, const std::string&) {
                    MakeRuntime(directory, Machine::X86);
                    ASSERT_TRUE(LetEveryoneWrite(directory.substr(0, directory.find_last_of('\\')), "Py316"));
                },
                "{dir}", "无法注册 Python: {dir}（普通用户可写: {dir}（Everyone））"},
    RefusalCase{"the tag registered for another folder",
                [](const std::string& directory, const std::string& work) {
                    MakeRuntime(directory, Machine::X86);
                    RegisterPythonIn(PythonPlace::Machine32, "3.16-32", Wide(work + "\\Other316\\").c_str());
                },
                "{dir}", "已有其他 Python 注册为 3.16-32: {work}\\Other316\\"}),
    CaseNumber());

// Contradictions on the command line: the usage, 87, nothing read.
struct FormCase {
    const char* arguments;
    const char* error;
};

class RegisterFormTest : public PythonRegisterTest, public testing::WithParamInterface<FormCase> {};

TEST_P(RegisterFormTest, IsRefusedWithTheUsage)
{
    const FormCase& c = GetParam();
    MakeRuntime(work_ + "\\Py316", Machine::X86);
    const std::vector<std::string> keys = PythonKeys();

    const ChildRun run = Run(Replace(std::string(c.arguments), std::string("{work}"), work_));

    EXPECT_EQ(run.exitCode, 87u) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    std::string usage;
    for (const std::string& line : UsageLines()) usage += line + "\r\n";
    EXPECT_EQ(run.err, Lines({c.error}) + usage) << c.arguments;
    EXPECT_EQ(PythonKeys(), keys) << c.arguments;
    EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.arguments;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterFormTest, testing::Values(
    FormCase{"/register {work}\\Py316 /python {work}\\Py316", "/register 与 /python 不能同时使用"},
    FormCase{"/register {work}\\Py316 /installer python-3.16.0-amd64.exe", "/register 与 /installer 不能同时使用"},
    FormCase{"/remove {work}\\Py316 /register {work}\\Py316", "/register 与 /remove 不能同时使用"},
    FormCase{"/register", "/register 后缺少目录"},
    FormCase{"/remove /unregister", "/unregister 须与 /remove 目录 同时使用"},
    FormCase{"/unregister", "/unregister 须与 /remove 目录 同时使用"},
    FormCase{"--register {work}\\Py316 /REGISTER {work}\\Py316", "选项重复: /REGISTER"}),
    CaseNumber());

// Taking it out again leaves the registry and Path as they were before,
// byte for byte.
struct UnregisterCase {
    const char* label;
    Machine machine;
    bool otherRegistration;  // another Python's registration stays beside it
    const char* deletedLine;
};

class UnregisterTest : public PythonRegisterTest, public testing::WithParamInterface<UnregisterCase> {};

TEST_P(UnregisterTest, LeavesRegistryAndPathAsBeforeRegister)
{
    const UnregisterCase& c = GetParam();
    const std::string directory = work_ + "\\Py316";
    MakeRuntime(directory, c.machine);
    if (c.otherRegistration) {
        InstallStandIns(work_ + "\\Py311");
        RegisterPythonIn(PythonPlace::Machine64, "3.11", Wide(work_ + "\\Py311\\").c_str());
        RegisterPythonIn(PythonPlace::Machine32, "3.11-32", Wide(work_ + "\\Py311\\").c_str());
    }
    const std::vector<std::string> keys = PythonKeys();
    const RawValue path = MachinePath();
    ASSERT_EQ(Run("/register " + directory + " /quiet").exitCode, 0u);
    ASSERT_NE(PythonKeys(), keys);

    const ChildRun run = Run("/remove " + directory + " /unregister /quiet");

    EXPECT_EQ(run.exitCode, 0u) << c.label;
    EXPECT_EQ(run.out, Lines({"已从PATH中移除: " + directory, "已从PATH中移除: " + directory + "\\Scripts",
                              std::string(c.deletedLine)}))
        << c.label;
    EXPECT_EQ(PythonKeys(), keys) << c.label;
    EXPECT_EQ(MachinePath().type, path.type) << c.label;
    EXPECT_EQ(MachinePath().data, path.data) << c.label;
    EXPECT_TRUE(fs::exists(directory + "\\python.exe")) << c.label << ": the folder is left as it is";
}

INSTANTIATE_TEST_SUITE_P(Table, UnregisterTest, testing::Values(
    UnregisterCase{"x86, alone on the machine", Machine::X86, false,
                   "已删除 Python 的注册: HKLM\\SOFTWARE\\Python\\PythonCore\\3.16-32（32 位视图）"},
    UnregisterCase{"AMD64 beside another Python in both views", Machine::Amd64, true,
                   "已删除 Python 的注册: HKLM\\SOFTWARE\\Python\\PythonCore\\3.16（64 位视图）"}),
    CaseNumber());

// A registration of DIR that another installer made goes only when
// /unregister is given, and another folder's registration never does.
TEST_F(PythonRegisterTest, RemoveWithoutUnregisterLeavesEveryRegistration)
{
    const std::string directory = work_ + "\\Py316";
    MakeRuntime(directory, Machine::Amd64);
    RegisterPythonIn(PythonPlace::Machine64, "3.16", Wide(directory + "\\").c_str());
    RegisterPythonIn(PythonPlace::Machine32, "3.15-32", Wide(directory).c_str());
    RegisterPythonIn(PythonPlace::Machine64, "3.11", Wide(work_ + "\\Py311\\").c_str());
    RegisterPythonIn(PythonPlace::User, "3.16", Wide(directory + "\\").c_str());
    const std::vector<std::string> keys = PythonKeys();

    const ChildRun remove = Run("/remove " + directory + " /quiet");

    EXPECT_EQ(remove.exitCode, 0u);
    EXPECT_EQ(PythonKeys(), keys);

    const ChildRun unregister = Run("/remove " + directory + " /unregister /quiet");

    EXPECT_EQ(unregister.exitCode, 0u);
    EXPECT_EQ(unregister.out,
              Lines({"PATH 中没有此目录: " + directory, "PATH 中没有此目录: " + directory + "\\Scripts",
                     "已删除 Python 的注册: HKLM\\SOFTWARE\\Python\\PythonCore\\3.16（64 位视图）",
                     "已删除 Python 的注册: HKLM\\SOFTWARE\\Python\\PythonCore\\3.15-32（32 位视图）"}));
    std::vector<std::string> left = keys;
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::string& line) {
                                  return line.find("HKLM 64-bit SOFTWARE\\Python\\PythonCore\\3.16") == 0 ||
                                         line.find("HKLM 32-bit ") == 0;
                              }),
               left.end());
    EXPECT_EQ(PythonKeys(), left) << "the other folder's and the per-user registration stay";

    const ChildRun nothing = Run("/remove " + directory + " /unregister /quiet");
    EXPECT_EQ(nothing.exitCode, 0u);
    EXPECT_NE(nothing.out.find(Lines({"没有注册在此目录的 Python: " + directory})), std::string::npos) << nothing.out;
    EXPECT_EQ(PythonKeys(), left);
}

// A registry that refuses the write: nothing is left of it, and the run
// ends there with 2.
TEST_F(PythonRegisterTest, AFailedWriteEndsTheRunWith2)
{
    const std::string directory = work_ + "\\Py316";
    MakeRuntime(directory, Machine::Amd64);
    RegisterPythonIn(PythonPlace::Machine64, "3.11", Wide(work_ + "\\Py311\\").c_str());
    const std::vector<std::string> keys = PythonKeys();
    ChildRun run;
    {
        const DeniedKey denied(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python\\PythonCore");
        ASSERT_TRUE(denied.denied());
        run = Run("/register " + directory);
    }

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, Lines({"注册 Python 失败: " + directory + "（Failed to create key 'SOFTWARE\\Python\\PythonCore'）",
                              kPrompt}));
    EXPECT_EQ(PythonKeys(), keys);
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_TRUE(Calls().empty());
}

// The detection rule of a deployment tool: ready only once registered.
TEST_F(PythonRegisterTest, CheckSaysWhetherItIsRegistered)
{
    const std::string directory = kProgramFilesRuntime;
    MakeRuntime(directory, Machine::Amd64);
    const std::vector<std::string> keys = PythonKeys();

    const ChildRun before = Run("/check /register " + Quoted(directory));

    EXPECT_EQ(before.exitCode, 2u);
    EXPECT_EQ(before.out.substr(0, Lines({"未注册为 Python 3.16: " + directory}).size()),
              Lines({"未注册为 Python 3.16: " + directory}))
        << before.out;
    EXPECT_EQ(PythonKeys(), keys) << "a check changes nothing";
    EXPECT_TRUE(Calls().empty());

    ASSERT_EQ(Run("/register " + Quoted(directory)).exitCode, 0u);
    const ChildRun after = Run("/check /register " + Quoted(directory));

    EXPECT_EQ(after.exitCode, 0u) << after.out;
    EXPECT_EQ(after.out, Joined({"Python 安装目录: " + directory, "已在PATH中: " + directory,
                                 "已在PATH中: " + directory + "\\Scripts", kSetInstalledLines, kCheckPrompt}));

    // The same tag for another folder is not this registration.
    ClearPythonRegistrations();
    RegisterPythonIn(PythonPlace::Machine64, "3.16", Wide(work_ + "\\Other\\").c_str());
    const ChildRun other = Run("/check /register " + Quoted(directory));
    EXPECT_EQ(other.exitCode, 2u);
    EXPECT_EQ(other.out.substr(0, Lines({"已有其他 Python 注册为 3.16: " + work_ + "\\Other\\"}).size()),
              Lines({"已有其他 Python 注册为 3.16: " + work_ + "\\Other\\"}));
}

TEST_F(PythonRegisterTest, WhatIfShowsTheRegistrationAndChangesNothing)
{
    const std::string directory = kProgramFilesRuntime;
    MakeRuntime(directory, Machine::Amd64, k3160, false);
    const std::vector<std::string> keys = PythonKeys();

    const ChildRun run = Run("/whatif /quiet /register " + Quoted(directory));

    EXPECT_EQ(run.exitCode, 0u);
    const std::string key = "HKLM\\SOFTWARE\\Python\\PythonCore\\3.16";
    std::vector<std::string> lines = {
        "将注册 Python 3.16.0: " + directory,
        "  " + key + "（64 位视图）",
        "    DisplayName = Python 3.16 (64-bit)",
        "    SupportUrl = https://www.python.org/",
        "    Version = 3.16.0",
        "    SysVersion = 3.16",
        "    SysArchitecture = 64bit",
        "  " + key + "\\InstallPath",
        "    (默认) = " + directory + "\\",
        "    ExecutablePath = " + directory + "\\python.exe",
        "Python 安装目录: " + directory,
        kAdded,
        kAdded,
    };
    for (std::string& line : lines) line = "[预演] " + line;
    EXPECT_EQ(run.out, Joined(lines) + MissingScriptsWarning(directory, "[预演] "));
    EXPECT_EQ(PythonKeys(), keys);
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
    EXPECT_TRUE(NamesIn(temp_).empty());
    EXPECT_TRUE(Calls().empty());

    const ChildRun remove = Run("/whatif /quiet /remove " + Quoted(directory) + " /unregister");
    EXPECT_EQ(remove.exitCode, 0u);
    EXPECT_EQ(remove.out, Lines({"[预演] PATH 中没有此目录: " + directory,
                                 "[预演] PATH 中没有此目录: " + directory + "\\Scripts",
                                 "[预演] 没有注册在此目录的 Python: " + directory}));
}

}  // namespace
