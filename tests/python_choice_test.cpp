// Choosing the Python: pysetup.exe /list and /python, started as a process
// under Wine against the prefix's real registry in all three places (both
// machine-wide views and per user), with stand-in installations.
#include "app/command_line.h"
#include "support/case_names.h"
#include "support/dos_devices.h"
#include "support/run_fixture.h"
#include "support/work_directory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// One registration; "{work}" stands for the test's directory (the
// program's current directory).
struct Entry {
    PythonPlace place;
    const char* tag;
    const char* installPath;  // UTF-8; nullptr: InstallPath without a default value; "-": no InstallPath key;
                              // "#": a REG_DWORD default value
};

// Table rows are built before a fixture exists, so they cannot know the test's directory. The
// fixtures here share this base to put it in when a case runs: in registrations, arguments,
// directories and expected lines alike.
class PythonChoiceTest : public PysetupRunTest {
protected:
    // A const char* argument picks this overload, which builds a std::string from it, so a null
    // pointer must be sorted out before the call. Register and the list test both check for null
    // first.
    std::string Fill(const std::string& text) const { return Replace(text, std::string("{work}"), work_); }
    std::wstring Fill(const std::wstring& text) const { return Replace(text, std::wstring(L"{work}"), Wide(work_)); }

    // Writes the entries in the order given, but that order does not decide the listing. The first
    // table row registers the per-user 3.11 before 3.10 and still expects 3.10 first; tags come in
    // text order, so 3.10 also precedes 3.8.
    void Register(const std::vector<Entry>& entries) const
    {
        for (const Entry& entry : entries) {
            // The markers "-" and "#" hold no placeholder and pass through unchanged. For a null
            // path the empty string is only a filler, as the call below passes nullptr instead.
            const std::wstring installPath = entry.installPath ? Wide(Fill(entry.installPath)) : L"";
            // Null and empty must stay apart: nullptr asks for an InstallPath without a default
            // value, "" for an empty one. The listing words both the same way, and the table
            // covers each.
            RegisterPythonIn(entry.place, entry.tag, entry.installPath ? installPath.c_str() : nullptr);
        }
    }

    // Builds the exact text that a run's output is compared with, filling the placeholder line by
    // line. An empty vector gives an empty string, which is how cases say that nothing may be
    // printed.
    std::string FilledLines(const std::vector<std::string>& lines) const
    {
        std::string bytes;
        for (const std::string& line : lines) bytes += Lines({Fill(line)});
        return bytes;
    }
};

using Place = PythonPlace;

// What is registered, which directories hold a python.exe, what /list
// says, the directory a run without options takes ("" for none;
// nullptr: that run fails on a value of another type), and which
// directories are there without a python.exe.
struct ListCase {
    const char* label;
    std::vector<Entry> registered;
    std::vector<const char*> installed;
    // Columns are padded to the widest entry of the case, plus two spaces. With 3.10-32 present,
    // 2.7 is followed by six spaces (3 + 6 = 7 + 2). The 32-bit label counts as 10 columns because
    // its last character takes two, so HKLM is followed by eight.
    std::vector<std::string> lines;
    // Machine-wide tags of the 64-bit view are searched first, then those per user. A tag without
    // an InstallPath key is passed over, while an anaconda or an empty default ends the search of
    // its place. So with 3.10 an anaconda, the machine-wide 3.9 is not reached and the per-user
    // 3.8 is taken. It is written as the run prints it: the final backslash trimmed, a relative
    // path left relative.
    const char* taken;
    // Separates the two remarks on a taken directory: one listed here exists without python.exe,
    // one in neither list is reported as missing. The default lets the other rows leave it out.
    std::vector<const char*> empty = {};
};

// What a run says on standard error when an InstallPath it reads is of
// another type.
const char kInvalidInstallPath[] =
    "Exception ERegistryException in module pysetup\\.exe at [0-9A-F]{8}\\.\r\n"
    "Invalid data type for ''\\.\r\n\r\n";

class PythonListTest : public PythonChoiceTest, public testing::WithParamInterface<ListCase> {};

// Starts the program twice on one registry, so that the mark in the listing is checked against
// what a run really does. The listing has to come first: a plain run may change Path and leave a
// batch, which would spoil the checks that /list changed nothing.
TEST_P(PythonListTest, ListsEveryRegistrationAndMarksTheOneARunTakes)
{
    const ListCase& c = GetParam();
    for (const char* directory : c.installed) InstallStandIns(Fill(directory));
    for (const char* directory : c.empty) fs::create_directories(Fill(directory));
    Register(c.registered);
    // Taken after the registrations are written, so that a later difference can only come from the
    // run.
    const std::vector<std::string> keys = PythonKeys();
    const RawValue path = MachinePath();
    ChildOptions options = Options();
    options.arguments = "/list";

    const ChildRun list = RunChild(options);

    EXPECT_EQ(list.exitCode, 0u) << c.label;
    EXPECT_EQ(list.err, "") << c.label;
    EXPECT_EQ(list.out, FilledLines(c.lines)) << c.label;
    EXPECT_EQ(PythonKeys(), keys) << c.label << ": the keys are read, never created";
    EXPECT_EQ(MachinePath().data, path.data) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": no batch";
    EXPECT_TRUE(Calls().empty()) << c.label;

    // A run without options on the same registry takes the one marked.
    options.arguments.clear();
    const ChildRun run = RunChild(options);

    // Such a run ends before it prints anything on standard output. The return is needed as well,
    // since the code below would build a string from the null pointer.
    if (!c.taken) {
        EXPECT_EQ(run.exitCode, 1u) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        // The message holds an address, so it is matched against a pattern that accepts eight hex
        // digits there. regex_match needs the whole of standard error to fit, so extra text fails
        // too.
        EXPECT_TRUE(std::regex_match(run.err, std::regex(kInvalidInstallPath))) << c.label << ": " << run.err;
        return;
    }
    // Only the first line is compared, and the exit code not at all, because what follows depends
    // on whether the directory exists and holds python.exe. For "" the expected line ends right
    // after the colon and space, so a run that took some directory would not match. A shorter
    // output is no problem for substr from position 0.
    const std::string first = Lines({"Python 安装目录: " + Fill(c.taken)});
    EXPECT_EQ(run.out.substr(0, first.size()), first) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, PythonListTest, testing::Values(
    ListCase{"several tags in the three places, one registered twice",
             {{Place::Machine64, "2.7", "-"},
              {Place::Machine64, "3.10", "{work}\\Py310\\"},
              {Place::Machine64, "3.8", "{work}\\Py38"},
              {Place::Machine64, "3.9", "{work}\\anaconda3"},
              {Place::User, "3.11", "{work}\\Py311"},
              {Place::User, "3.10", "{work}\\Py310u"},
              {Place::Machine32, "3.10-32", "{work}\\Py310-32"}},
             {"{work}\\Py310", "{work}\\anaconda3", "{work}\\Py311", "{work}\\Py310u", "{work}\\Py310-32"},
             {"  2.7      HKLM        （无 InstallPath）",
              "* 3.10     HKLM        {work}\\Py310\\",
              "  3.8      HKLM        {work}\\Py38 （目录不存在）",
              "  3.9      HKLM        {work}\\anaconda3 （含 anaconda，已跳过）",
              "  3.10     HKCU        {work}\\Py310u",
              "  3.11     HKCU        {work}\\Py311",
              "  3.10-32  HKLM 32 位  {work}\\Py310-32 （32 位视图，用 /python 选择）"},
             "{work}\\Py310"},
    ListCase{"an anaconda ends the machine search: a relative one per user is taken",
             {{Place::Machine64, "3.10", "{work}\\anaconda3\\"},
              {Place::Machine64, "3.9", "{work}\\Py39"},
              {Place::User, "3.8", "Rel\\Py38\\"}},
             {"{work}\\anaconda3", "{work}\\Py39", "{work}\\Rel\\Py38"},
             {"  3.10  HKLM  {work}\\anaconda3\\ （含 anaconda，已跳过）",
              "  3.9   HKLM  {work}\\Py39",
              "* 3.8   HKCU  Rel\\Py38\\"},
             "Rel\\Py38"},
    ListCase{"empty defaults end both searches: none is taken",
             {{Place::Machine64, "3.11", nullptr},
              {Place::Machine64, "3.12", "{work}\\Py312"},
              {Place::User, "3.10", ""},
              {Place::User, "3.12", "{work}\\Py312u"}},
             {"{work}\\Py312", "{work}\\Py312u"},
             {"  3.11  HKLM  （InstallPath 为空）",
              "  3.12  HKLM  {work}\\Py312",
              "  3.10  HKCU  （InstallPath 为空）",
              "  3.12  HKCU  {work}\\Py312u"},
             ""},
    ListCase{"only in the 32-bit view",
             {{Place::Machine32, "3.9-32", "{work}\\Py39-32"}},
             {"{work}\\Py39-32"},
             {"  3.9-32  HKLM 32 位  {work}\\Py39-32 （32 位视图，用 /python 选择）"},
             ""},
    ListCase{"the one taken is not there: it is still taken, and the run ends there",
             {{Place::Machine64, "3.9", "{work}\\Gone\\"}},
             {},
             {"* 3.9  HKLM  {work}\\Gone\\ （目录不存在）"},
             "{work}\\Gone"},
    ListCase{"the one taken has no python.exe: it is still taken",
             {{Place::Machine64, "3.9", "{work}\\Empty\\"}},
             {},
             {"* 3.9  HKLM  {work}\\Empty\\ （目录中没有 python.exe）"},
             "{work}\\Empty",
             {"{work}\\Empty"}},
    ListCase{"InstallPaths of another type after the one taken",
             {{Place::Machine64, "3.9", "{work}\\Py39"},
              {Place::Machine64, "3.99", "#"},
              {Place::User, "3.8", "#"}},
             {"{work}\\Py39"},
             {"* 3.9   HKLM  {work}\\Py39",
              "  3.99  HKLM  （InstallPath 不是字符串）",
              "  3.8   HKCU  （InstallPath 不是字符串）"},
             "{work}\\Py39"},
    ListCase{"the one a run stops at is of another type: that run fails, none is marked",
             {{Place::Machine64, "3.9", "#"},
              {Place::Machine64, "3.99", "{work}\\Py399"},
              {Place::User, "3.8", "{work}\\Py38"}},
             {"{work}\\Py399", "{work}\\Py38"},
             {"  3.9   HKLM  （InstallPath 不是字符串）",
              "  3.99  HKLM  {work}\\Py399",
              "  3.8   HKCU  {work}\\Py38"},
             nullptr},
    ListCase{"nothing registered", {}, {}, {"未找到已注册的 Python 安装"}, ""}),
    CaseNumber());

// Options that would each change the outcome are put before /list: 3.99 is not registered and
// would end in "not found", and /whatif would put a prefix on the lines. The plain listing and
// exit code 0 show that none of them took effect, while /log still does. The option is also
// written with two dashes and in capitals.
TEST_F(PythonChoiceTest, ListIgnoresTheRunsOptionsAndIsLogged)
{
    InstallStandIns(work_ + "\\Py38");
    Register({{Place::Machine64, "3.8", "{work}\\Py38"}});
    const std::string logFile = work_ + "\\list.log";
    ChildOptions options = Options();
    options.arguments = "/remove /whatif /python 3.99 /log \"" + logFile + "\" --LIST";
    const std::string line = Fill("* 3.8  HKLM  {work}\\Py38");
    // With no input queued, a listing that waited for a line would still be waiting when the
    // callback below looks at its output.
    options.input.clear();
    std::string beforeInputEnded;
    // The callback captures locals by reference and is called during RunChild, so they have to
    // live until that call returns.
    options.beforeInputEnds = [&](const std::function<std::string()>& outputSoFar) {
        // Standard input stays open and silent; redirected output arrives
        // only when the program ends, so the listing ends without a line.
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (outputSoFar() != Lines({line}) && GetTickCount64() < deadline) Sleep(20);
        // Stored even when the 30 seconds ran out, so that the check after the run fails and shows
        // whatever had arrived by then.
        beforeInputEnded = outputSoFar();
    };

    const ChildRun run = RunChild(options);

    // Together with the comparison of run.out below, this shows that the listing was complete
    // while input was still open and that nothing was added once it closed.
    EXPECT_EQ(beforeInputEnded, Lines({line}));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, Lines({line}));
    const std::vector<std::string> logged = LogLines(ReadFileBytes(logFile));
    // Fatal, because the lines are indexed below.
    ASSERT_EQ(logged.size(), 3u);
    // Whatever stands before the program's name and version is left open by the pattern; the end
    // of the line is fixed.
    EXPECT_TRUE(std::regex_match(logged[0], std::regex(".* pysetup 1\\.0\\.0"))) << logged[0];
    EXPECT_EQ(logged[1], line);
    // The exit code line belongs to the log alone: the same run's standard output is exactly the
    // one listing line.
    EXPECT_EQ(logged[2], "退出代码: 0");
    EXPECT_EQ(TextOf(MachinePath()), kBasePath);
}

// The registry every /python case starts from. The values of another type
// come after every other registration of their tag and are never the
// first a run without /python reads.
const std::vector<Entry> kRegistered = {
    {Place::Machine64, "2.7", "-"},
    {Place::Machine64, "3.7", nullptr},
    {Place::Machine64, "3.12", "{work}\\Py312\\"},
    {Place::Machine64, "3.6", "{work}\\anaconda3"},
    {Place::Machine64, "3.8", "{work}\\Py38"},
    {Place::User, "3.12", "{work}\\Py312u"},
    {Place::User, "3.13t", "{work}\\Py313t"},
    {Place::User, "3.14", "#"},
    {Place::Machine32, "3.11-32", "{work}\\Py311-32"},
    {Place::Machine32, "3.12", "#"},
    {Place::Machine32, "3.13t", "#"},
};

// Gives the setup cases and the removal cases one common registry and set of directories, so that
// a tag means the same installation in both tables. A change to either affects both.
class PythonOptionTest : public PythonChoiceTest {
protected:
    void SetUp() override
    {
        // Has to come first, since the directories below are made under work_.
        PythonChoiceTest::SetUp();
        for (const char* directory :
             {"Py312", "anaconda3", "Py38", "Py312u", "Py313t", "Py311-32", "Loose", "Rel\\Py", "Drive", "Drive\\Py39"})
            InstallStandIns(work_ + "\\" + directory);
        // Exists without python.exe, for the cases where /python names a real directory that still
        // counts as not found.
        fs::create_directories(work_ + "\\Empty");
        Register(kRegistered);
        // The registry as the run finds it, own registrations included; the tests compare it after
        // every run, whether it succeeds or fails.
        keys_ = PythonKeys();
    }

    // Makes `directory` the current directory of drive C for the run, and
    // the run's own the root of another drive that `devices` maps.
    bool SetDriveC(const char* directory, ChildOptions& options, DosDevices& devices) const
    {
        // Zero means that no drive letter is free, which the next condition turns into a failure
        // before anything is mapped.
        const wchar_t drive = devices.FreeDrive();
        // The directory given for drive C lies under work_, so work_ itself has to be on C. The
        // conditions are tried in order, and the mapping is made only when the first two hold.
        if (_strnicmp(work_.c_str(), "C:\\", 3) != 0 || !drive || !devices.Make(std::wstring(1, drive) + L":"))
            return false;
        // The run has to start on another drive. If its own current directory were on C, that
        // directory would be the one C: stands for, and the variable set below would not be used.
        options.currentDirectory = std::string(1, static_cast<char>(drive)) + ":\\";
        // Where Windows keeps the current directory of a drive other than
        // the process's own: an environment variable named after the drive.
        options.setEnv["=C:"] = Fill(std::string(directory));
        return true;
    }
    std::vector<std::string> keys_;
};

// "/python" and what it names; "{work}" as above.
struct ChoiceCase {
    const char* label;
    // The whole command line of the run, /python included. The test also reads from it whether a
    // prompt is expected.
    const char* arguments;
    const char* shown;      // after "Python 安装目录: "; nullptr: not found
    // Differs from `shown` when the argument is relative: Rel/Py is printed as typed, but the run
    // has to work with {work}\Rel\Py. For a case that is not found it is the value as typed, a
    // final backslash included.
    const char* directory;  // the installation made absolute; or the value the not-found line names
    // The current directory of drive C for the run; the run's own is then
    // the root of another drive.
    const char* driveC = nullptr;
};

class PythonChoiceCaseTest : public PythonOptionTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(PythonChoiceCaseTest, RunsWithTheNamedInstallationOrChangesNothing)
{
    const ChoiceCase& c = GetParam();
    ChildOptions options = Options();
    options.arguments = Fill(std::string(c.arguments));
    // The search is case-sensitive, so a row that silences the run has to spell the option in
    // lower case, or a prompt will be expected.
    const bool prompt = options.arguments.find("/quiet") == std::string::npos;
    // Declared outside the condition so that it lives until the end of the test: the mapped drive
    // is the run's current directory and must last as long as the run.
    DosDevices devices;
    if (c.driveC) ASSERT_TRUE(SetDriveC(c.driveC, options, devices));

    const ChildRun run = RunChild(options);

    const std::string directory = Fill(c.directory);
    // Checked before the branch because it holds for both outcomes.
    EXPECT_EQ(PythonKeys(), keys_) << c.label;
    if (!c.shown) {
        std::vector<std::string> lines = {"未找到指定的 Python: " + directory};
        if (prompt) lines.push_back(kPrompt);
        EXPECT_EQ(run.exitCode, 2u) << c.label;
        EXPECT_EQ(run.out, FilledLines(lines)) << c.label;
        EXPECT_EQ(TextOf(MachinePath()), kBasePath) << c.label;
        EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": no batch";
        EXPECT_TRUE(Calls().empty()) << c.label;
        return;
    }
    EXPECT_EQ(run.exitCode, 0u) << c.label;
    // The prompt is expected unconditionally here, so a row that finds its installation must not
    // use /quiet.
    EXPECT_EQ(run.out, FilledLines({std::string("Python 安装目录: ") + c.shown, kAdded, kAdded, "命令正在执行...",
                                    "等待命令执行完成后继续", kSetInstalledLines, kPrompt}))
        << c.label;
    ExpectSetUpWith(directory, c.label);
    // The calls must carry the full path even when the argument was relative. With the current
    // directory of C at {work}\Drive, the argument C:Py39 has to arrive as {work}\Drive\Py39.
    for (const Call& call : Calls()) EXPECT_EQ(call.directory, directory) << c.label << ": " << call;
}

INSTANTIATE_TEST_SUITE_P(Table, PythonChoiceCaseTest, testing::Values(
    ChoiceCase{"a tag machine-wide, not the one located", "/python 3.8", "{work}\\Py38", "{work}\\Py38"},
    ChoiceCase{"registered three times, last of another type: machine-wide first, one backslash trimmed",
               "/python 3.12", "{work}\\Py312",
               "{work}\\Py312"},
    ChoiceCase{"per user, in other letter case", "--PYTHON 3.13T", "{work}\\Py313t", "{work}\\Py313t"},
    ChoiceCase{"only in the 32-bit view", "/python 3.11-32", "{work}\\Py311-32", "{work}\\Py311-32"},
    ChoiceCase{"an anaconda, named", "/python 3.6", "{work}\\anaconda3", "{work}\\anaconda3"},
    ChoiceCase{"an unregistered directory with python.exe", "/python {work}\\Loose\\", "{work}\\Loose",
               "{work}\\Loose"},
    ChoiceCase{"a relative directory, with a slash", "/python Rel/Py", "Rel/Py", "{work}\\Rel\\Py"},
    ChoiceCase{"relative to the current directory of drive C", "/python C:Py39", "C:Py39", "{work}\\Drive\\Py39",
               "{work}\\Drive"},
    ChoiceCase{"a drive alone: its current directory", "/python C:", "C:", "{work}\\Drive", "{work}\\Drive"},
    ChoiceCase{"a tag not registered", "/python 3.99", nullptr, "3.99"},
    ChoiceCase{"a tag without InstallPath", "/python 2.7", nullptr, "2.7"},
    ChoiceCase{"a tag whose InstallPath is empty", "/python 3.7", nullptr, "3.7"},
    ChoiceCase{"a directory without python.exe", "/python {work}\\Empty", nullptr, "{work}\\Empty"},
    ChoiceCase{"a missing directory, named as given", "/python {work}\\Missing\\", nullptr, "{work}\\Missing\\"},
    ChoiceCase{"not found, and no prompt", "/quiet /python 3.99", nullptr, "3.99"}),
    CaseNumber());

// "/python" with "/remove" and "/whatif"; "{work}" as above. The machine
// Path before and after, what the run says and its exit code.
struct ChoiceRemovalCase {
    const char* label;
    const char* arguments;
    const wchar_t* before;
    // Spelled out also where nothing may change (/check, /whatif, not found or refused); there it
    // repeats `before`.
    const wchar_t* after;
    // The rows use 0 for work done or rehearsed, 1 for an InstallPath of another type, 2 for a
    // Python not found or packages missing under /check, and 87 for options that exclude each
    // other.
    DWORD exitCode;
    // Empty where the run ends before printing, as with exit codes 1 and 87.
    std::vector<std::string> lines;
    const char* error;  // the line before the usage on standard error; nullptr: nothing there;
                        // kInvalidInstallPath: the report of that failure
    const char* driveC = nullptr;  // as for ChoiceCase
};

class PythonRemovalTest : public PythonOptionTest, public testing::WithParamInterface<ChoiceRemovalCase> {};

// No row here is a real setup: each one removes, checks, rehearses or fails. That is why the
// absence of a batch and of calls is checked for all of them, without a branch.
TEST_P(PythonRemovalTest, WorksOnTheNamedInstallation)
{
    const ChoiceRemovalCase& c = GetParam();
    // Replaces the Path left by the fixture's set-up. %SystemRoot% stays unexpanded text in the
    // expected value too, so a run that wrote back the expanded form would fail.
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(Fill(std::wstring(c.before)), REG_EXPAND_SZ));
    ChildOptions options = Options();
    options.arguments = Fill(std::string(c.arguments));
    DosDevices devices;
    if (c.driveC) ASSERT_TRUE(SetDriveC(c.driveC, options, devices));

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(run.out, FilledLines(c.lines)) << c.label;
    // Compares the pointers, not the text. A row has to name the constant itself; a literal with
    // the same characters would be taken for an ordinary error line.
    if (c.error == kInvalidInstallPath) {
        EXPECT_TRUE(std::regex_match(run.err, std::regex(kInvalidInstallPath))) << c.label << ": " << run.err;
    } else {
        // Stays empty when the row names no error, so that standard error has to be empty as well.
        std::string error;
        if (c.error) {
            // A refused command line prints its reason first and the full usage after it; both are
            // compared exactly, for instance when /remove is given a directory next to /python.
            error = Lines({c.error});
            for (const std::string& line : UsageLines()) error += line + "\r\n";
        }
        EXPECT_EQ(run.err, error) << c.label;
    }
    EXPECT_EQ(TextOf(MachinePath()), Fill(std::wstring(c.after))) << c.label;
    EXPECT_EQ(PythonKeys(), keys_) << c.label;
    EXPECT_TRUE(NamesIn(temp_).empty()) << c.label << ": no batch";
    // Holds for /check too: its four lines about missing packages are expected without a single
    // recorded call.
    EXPECT_TRUE(Calls().empty()) << c.label;
}

// Goes before each line of a /whatif run, the prompt included. Rows wrap it in std::string because
// two character arrays cannot be joined with +.
const char kDry[] = "[预演] ";

INSTANTIATE_TEST_SUITE_P(Table, PythonRemovalTest, testing::Values(
    ChoiceRemovalCase{"a tag's entries out, the located one's kept", "/remove /python 3.13t",
                      L"{work}\\Py312;{work}\\Py313t;%SystemRoot%;{work}\\Py313t\\Scripts", L"{work}\\Py312;%SystemRoot%",
                      0,
                      {"Python 安装目录: {work}\\Py313t", "已从PATH中移除: {work}\\Py313t",
                       "已从PATH中移除: {work}\\Py313t\\Scripts", kPrompt},
                      nullptr},
    ChoiceRemovalCase{"a relative directory", "/python Rel/Py /remove /quiet", L"%SystemRoot%;{work}\\Rel\\Py\\Scripts",
                      L"%SystemRoot%", 0,
                      {"Python 安装目录: Rel/Py", "PATH 中没有此目录: {work}\\Rel\\Py",
                       "已从PATH中移除: {work}\\Rel\\Py\\Scripts"},
                      nullptr},
    ChoiceRemovalCase{"a drive alone: its current directory and the Scripts below it", "/python C: /remove",
                      L"%SystemRoot%;{work}\\Drive;{work}\\Drive\\Scripts", L"%SystemRoot%", 0,
                      {"Python 安装目录: C:", "已从PATH中移除: {work}\\Drive", "已从PATH中移除: {work}\\Drive\\Scripts",
                       kPrompt},
                      nullptr, "{work}\\Drive"},
    ChoiceRemovalCase{"/check of a drive alone: its current directory and the Scripts below it",
                      "/python C: /check", L"%SystemRoot%;{work}\\Drive;{work}\\Drive\\Scripts",
                      L"%SystemRoot%;{work}\\Drive;{work}\\Drive\\Scripts", 2,
                      {"Python 安装目录: C:", "已在PATH中: {work}\\Drive", "已在PATH中: {work}\\Drive\\Scripts",
                       "未安装: scrapy", "未安装: cryptography", "未安装: pyOpenSSL", "未安装: twisted", kCheckPrompt},
                      nullptr, "{work}\\Drive"},
    ChoiceRemovalCase{"a tag not registered", "/remove /python 3.99", L"%SystemRoot%;{work}\\Py312",
                      L"%SystemRoot%;{work}\\Py312", 2, {"未找到指定的 Python: 3.99", kPrompt}, nullptr},
    ChoiceRemovalCase{"with /whatif", "/python 3.13t /remove /whatif", L"{work}\\Py313t;%SystemRoot%",
                      L"{work}\\Py313t;%SystemRoot%", 0,
                      {std::string(kDry) + "Python 安装目录: {work}\\Py313t",
                       std::string(kDry) + "已从PATH中移除: {work}\\Py313t",
                       std::string(kDry) + "PATH 中没有此目录: {work}\\Py313t\\Scripts", std::string(kDry) + kPrompt},
                      nullptr},
    ChoiceRemovalCase{"a setup with /whatif", "/whatif /python 3.11-32", L"%SystemRoot%", L"%SystemRoot%", 0,
                      {std::string(kDry) + "Python 安装目录: {work}\\Py311-32", std::string(kDry) + kAdded,
                       std::string(kDry) + kAdded, std::string(kDry) + kPrompt},
                      nullptr},
    ChoiceRemovalCase{"not found with /whatif", "/whatif /python {work}\\Empty", L"%SystemRoot%", L"%SystemRoot%", 2,
                      {std::string(kDry) + "未找到指定的 Python: {work}\\Empty", std::string(kDry) + kPrompt},
                      nullptr},
    ChoiceRemovalCase{"a tag whose InstallPath is of another type: the run fails as without /python",
                      "/python 3.14", L"%SystemRoot%", L"%SystemRoot%", 1, {}, kInvalidInstallPath},
    ChoiceRemovalCase{"the same with /remove /whatif", "/remove /whatif /python 3.14", L"%SystemRoot%;{work}\\Py312",
                      L"%SystemRoot%;{work}\\Py312", 1, {}, kInvalidInstallPath},
    ChoiceRemovalCase{"a directory for /remove as well: refused before anything is read",
                      "/remove {work}\\Py38 /python 3.8", L"%SystemRoot%;{work}\\Py38", L"%SystemRoot%;{work}\\Py38",
                      87, {}, "/remove 目录 与 /python 不能同时使用"}),
    CaseNumber());

// Directories made outside the test's own for the life of the object,
// removed as the tear-down removes its own.
class MadeDirectories {
public:
    // Only remembers the roots and creates nothing. The object can therefore exist before the
    // directories do, and a test that stops half-way still has them removed.
    explicit MadeDirectories(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    ~MadeDirectories()
    {
        // ADD_FAILURE marks the test as failed without leaving the loop, so one stubborn file does
        // not keep the other roots from being removed.
        for (const std::string& root : roots_)
            for (const std::string& left : RemoveTree(root)) ADD_FAILURE() << "cannot remove " << left;
    }
    // A copy would remove the same trees a second time.
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;

private:
    std::vector<std::string> roots_;
};

// The reference's example, on the registrations it shows, each directory
// holding a python.exe.
TEST_F(PythonChoiceTest, ListPrintsTheReferencesExample)
{
    const std::string reference = ReadFileBytes(ProgramDirectory() + "\\reference.md");
    // Has to match the document exactly: the fence, the command on its own line and bare line
    // feeds. Rewording the example's first line there makes the test stop with the message below.
    const std::string opening = "```\n> pysetup.exe /list\n";
    const size_t start = reference.find(opening);
    ASSERT_NE(start, std::string::npos) << "no /list example in docs/reference.md";
    // Searches from behind the opening text, because that text begins with a fence itself and
    // would be found at once.
    const size_t end = reference.find("```", start + opening.size());
    ASSERT_NE(end, std::string::npos);
    const std::vector<std::string> example = LogLines(reference.substr(start + opening.size(), end - start - opening.size()));

    // These are the literal paths of the reference's example, so they cannot lie under the test's
    // directory. They, the registrations below and the document have to be changed together.
    const std::vector<std::string> installations = {
        "C:\\Program Files\\Python312", "C:\\Program Files\\Python38",
        "C:\\Users\\li\\AppData\\Local\\Programs\\Python\\Python311", "C:\\Program Files (x86)\\Python310-32"};
    // Has to precede the object below, whose destructor deletes these trees whole: a directory
    // that was there already would be lost. The per-user installation is represented by its
    // profile directory, since the folders between are created as well and have to go with it.
    for (const std::string& directory : {installations[0], installations[1], std::string("C:\\Users\\li"),
                                         installations[3]})
        ASSERT_FALSE(fs::exists(directory)) << directory << " is there already";
    // The same four roots as just checked, in place before the first directory is made.
    MadeDirectories made({installations[0], installations[1], "C:\\Users\\li", installations[3]});
    for (const std::string& directory : installations) InstallStandIns(directory);
    // The final backslashes belong to the values, as /list prints a registration with its
    // backslash kept. 2.7 has no InstallPath and therefore no directory above.
    Register({{Place::Machine64, "2.7", "-"},
              {Place::Machine64, "3.12", "C:\\Program Files\\Python312\\"},
              {Place::Machine64, "3.8", "C:\\Program Files\\Python38\\"},
              {Place::User, "3.11", "C:\\Users\\li\\AppData\\Local\\Programs\\Python\\Python311\\"},
              {Place::Machine32, "3.10-32", "C:\\Program Files (x86)\\Python310-32\\"}});
    ChildOptions options = Options();
    options.arguments = "/list";

    const ChildRun run = RunChild(options);

    EXPECT_EQ(run.exitCode, 0u);
    // The run writes GBK, so its output is converted before it is compared with the lines of the
    // reference. Both sides go through LogLines, so they are split in the same way.
    EXPECT_EQ(LogLines(Utf8FromGbk(run.out)), example);
}

}  // namespace
