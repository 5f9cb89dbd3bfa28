#include "support/run_fixture.h"

#include "app/setup_script.h"
#include "support/work_directory.h"

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_support {

// Builds a DACL from SDDL text that grants full access to SYSTEM and Everyone, inherited by files
// and directories below, and sets it on `path`. A failed conversion returns from this helper only;
// the calling test goes on.
void LetEveryoneChange(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // `dacl` points into `descriptor`, so the descriptor may be freed only after this call.
    EXPECT_EQ(SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
              DWORD(ERROR_SUCCESS))
        << path;
    LocalFree(descriptor);
}

// Requires the prefix, exactly 64 digits and then CR LF. The prefix is 20 bytes in GBK, so the CR
// must stand at offset 84 and the rest starts at 86. When the check fails, `out` comes back whole,
// so that later comparisons still show everything.
std::string WithoutListDigest(const std::string& out)
{
    const std::string start = Gbk("软件包清单 SHA-256: ");
    const size_t end = out.find("\r\n");
    // The search for the first character that is no digit must stop exactly at the CR: an earlier
    // stop means a foreign character, such as an upper-case A. Without any CR LF, `end` is npos
    // and the length test fails first.
    const bool digest = end == start.size() + 64 && out.compare(0, start.size(), start) == 0 &&
                        out.find_first_not_of("0123456789abcdef", start.size()) == end;
    EXPECT_TRUE(digest) << "no SHA-256 line first: " << out.substr(0, end);
    return digest ? out.substr(end + 2) : out;
}

std::string SystemText(DWORD code)
{
    char text[512] = {};
    // IGNORE_INSERTS leaves placeholders such as %1 in the text, as no arguments are passed for
    // them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

namespace fs = std::filesystem;

// Kept unexpanded: SetUp stores it as REG_EXPAND_SZ, and ExpectSetUpWith compares the raw text,
// %SystemRoot% included.
const std::wstring kBasePath = L"%SystemRoot%\\system32;%SystemRoot%";

const char kAdded[] = "新路径已成功添加到PATH中";
const char kPresent[] = "新路径已经存在于PATH中";
const char kPrompt[] = "配置完成，按Enter退出...";
const char kCheckPrompt[] = "检查完成，按Enter退出...";

const std::vector<std::string> kSetInstalled = {
    "已安装: scrapy 2.11.0",
    "已安装: cryptography 3.3.2",
    "已安装: pyOpenSSL 20.0.1",
    "已安装: twisted 21.2.0",
};
// Must stay below kSetInstalled in this file: globals of one source file are initialized in order,
// and this one reads the other's elements.
const std::string kSetInstalledLines = kSetInstalled[0] + "\r\n" + kSetInstalled[1] + "\r\n" + kSetInstalled[2] +
                                       "\r\n" + kSetInstalled[3];

void WriteFileMaking(const std::string& directory, const std::string& relative, const std::string& bytes)
{
    const fs::path path = fs::path(directory) / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps CR LF as given; text mode would turn each LF into CR LF and so double the
    // CR. A file already there is overwritten.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each package gets a directory like scrapy-2.11.0.dist-info. Names and versions must agree with
// kSetInstalled, which lists the same set as the program prints it.
void WriteInstalledSet(const std::string& installation)
{
    const std::pair<const char*, const char*> set[] = {
        {"scrapy", "2.11.0"}, {"cryptography", "3.3.2"}, {"pyOpenSSL", "20.0.1"}, {"twisted", "21.2.0"}};
    for (const auto& [name, version] : set)
        WriteFileMaking(installation + "\\Lib\\site-packages",
                        std::string(name) + "-" + version + ".dist-info\\METADATA",
                        std::string("Metadata-Version: 2.1\r\nName: ") + name + "\r\nVersion: " + version + "\r\n\r\n");
}

// {"a", "b"} gives "a\r\nb\r\n", and an empty list gives "". An entry may hold CR LF itself, which
// is how kSetInstalledLines stands for four lines.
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

// A last line without a line end still counts, and empty input gives no lines at all.
std::vector<std::string> LogLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Prints the same four fields that Call's operator== compares, so a failed comparison shows what
// differs.
std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << call.program << " [" << call.arguments << "] in " << call.directory
               << " NoDefaultCurrentDirectoryInExePath=" << call.noCurrentDirectorySearch;
}

// Splits at the first count - 1 tabs; the last field takes the rest, further tabs included. The
// result has `count` fields for any count from 1 up: "a\tb" with 4 gives "a", "b", "", "".
std::vector<std::string> Fields(const std::string& line, size_t count)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        start = tab == std::string::npos ? line.size() : tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::set<std::string> NamesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

bool PysetupRunTest::PlantSymbolicLink(const std::string& directory, const std::string& name,
                                       const std::string& target)
{
    // Noted before the link is made, so that the tear-down goes after the name even when this
    // function returns false.
    plantedLinks_.push_back(directory + "\\" + name);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The names go in unquoted, so neither may hold a space. `ln` runs in `directory`, which is
    // why the bare name is enough here.
    std::string commandLine = "ln -s " + target + " " + name;
    if (!CreateProcessA("Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The handle of a Unix process cannot be waited for: wait for the name.
    const std::string path = directory + "\\" + name;
    // Waits at most 250 times 20 ms, about 5 seconds; the result then says whether the name has
    // appeared.
    for (int i = 0; i < 250 && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HiddenFile::HiddenFile(std::string path) : path_(std::move(path))
{
    // If the move fails, for example because the file is missing or a ".hidden" one already
    // exists, hidden() is false and the destructor moves nothing back.
    hidden_ = MoveFileA(path_.c_str(), (path_ + ".hidden").c_str()) != FALSE;
}

HiddenFile::~HiddenFile()
{
    if (hidden_) MoveFileA((path_ + ".hidden").c_str(), path_.c_str());
}

// Any step that fails leaves denied() false, so a test should check it before relying on the
// denial.
DeniedKey::DeniedKey(HKEY root, const char* path)
{
    if (RegOpenKeyExA(root, path, 0, READ_CONTROL | WRITE_DAC | KEY_WOW64_64KEY, &key_) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    // This first call has no buffer and only yields the size needed for the saved descriptor.
    RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
        return;
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SECURITY_DESCRIPTOR denied;
    InitializeSecurityDescriptor(&denied, SECURITY_DESCRIPTOR_REVISION);
    // A DACL that is present but has no entries grants nobody access. A null DACL would do the
    // opposite and grant everyone everything.
    SetSecurityDescriptorDacl(&denied, TRUE, &empty, FALSE);
    denied_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &denied) == ERROR_SUCCESS;
}

DeniedKey::~DeniedKey()
{
    // Rights are checked when a key is opened, so this handle keeps its WRITE_DAC under the empty
    // list. The restore has to come before the close.
    if (denied_) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
    if (key_) RegCloseKey(key_);
}

// Gives a zero time when the key cannot be opened.
FILETIME EnvironmentKeyWritten()
{
    FILETIME written = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written);
        RegCloseKey(key);
    }
    return written;
}

bool operator==(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

const char kScriptTail[] =
    "python.exe -m pip install --upgrade pip\r\n"
    "pip install scrapy\r\n"
    "pip install cryptography==3.3.2\r\n"
    "pip install pyOpenSSL==20.0.1\r\n"
    "pip install twisted==21.2.0\r\n"
    "pip show cryptography pyOpenSSL twisted\r\n";

// The index line and the six of kScriptTail make seven commands, matching the seven calls
// ExpectSetUpWith counts. The last CR LF adds an empty line at the end.
std::string ExpectedBatch()
{
    return std::string("pip config set global.index-url ") + PackageIndexUrl + "\r\n" + kScriptTail + "\r\n";
}

void PysetupRunTest::SetUp()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // A directory of its own: whatever an earlier test could not remove
    // stays out of this one's way.
    work_ = CreateNewDirectory(temp, "pysetup-run");
    // The paths below all derive from work_, so it has to be set first. The two log names are only
    // chosen here; no file is made for them.
    temp_ = work_ + "\\temp";
    fs::create_directory(temp_);
    log_ = work_ + "\\standin.log";
    shellLog_ = work_ + "\\shell.log";
    install_ = work_ + "\\Python39";
    InstallStandIns(install_);
    decoy_ = work_ + "\\decoy";
    InstallDecoyStandIns(decoy_);
    programData_ = work_ + "\\ProgramData";
    pipConfig_ = programData_ + "\\pip";
    fs::create_directories(pipConfig_);
    ClearPythonRegistrations();
    WriteRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", StringValue(kBasePath, REG_EXPAND_SZ));
}

void PysetupRunTest::TearDown()
{
    // Has to come before the removal: it reads the log and looks for programs in the work
    // directory.
    ExpectNoDecoyInPlaceOfTheInstallation();
    ClearPythonRegistrations();
    RemoveWhatTheTestMade();
}

void PysetupRunTest::RemoveWhatTheTestMade()
{
    // By its name: a link that leads nowhere is not listed in its directory.
    for (const std::string& link : plantedLinks_)
        if (const std::string why = RemoveFileName(link); !why.empty())
            ADD_FAILURE() << "the tear-down cannot remove the planted link " << link << ": " << why;
    // Comes after the planted links, since one that leads nowhere would keep its directory from
    // being removed. Failures are added without stopping, so everything left over is reported.
    for (const std::string& left : RemoveTree(work_))
        ADD_FAILURE() << "the tear-down cannot remove what the test made: " << left;
}

void PysetupRunTest::RegisterInstall(const std::wstring& installPath) const
{
    RegisterPython(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "3.9", installPath);
}

ChildOptions PysetupRunTest::Options() const
{
    ChildOptions options;
    options.program = ProgramDirectory() + "\\pysetup.exe";
    options.currentDirectory = work_;
    options.setEnv["TEMP"] = temp_;
    options.setEnv["ProgramData"] = programData_;
    options.setEnv["PYSETUP_STANDIN_LOG"] = log_;
    options.setEnv["PYSETUP_STANDIN_READ"] = work_ + "\\pip-read.txt";
    // Another Python on the PATH the program inherits, as on many
    // machines (an older Python, the python.exe app alias).
    options.setEnv["PATH"] = decoy_ + ";" + InheritedPath();
    // One empty line, the Enter that the closing prompt waits for.
    options.input = "\r\n";
    return options;
}

std::wstring PysetupRunTest::FillInstallDirectory(const wchar_t* text) const
{
    std::wstring upper = Wide(install_);
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    // The search is case-sensitive, so replacing {dir} leaves {DIR} alone. For an installation in
    // ...\Python39, "{DIR}\Scripts" becomes the capitalized path ending in \PYTHON39\Scripts.
    return Replace(Replace(std::wstring(text), std::wstring(L"{dir}"), Wide(install_)), std::wstring(L"{DIR}"),
                   upper);
}

std::string PysetupRunTest::InheritedPath()
{
    // The first call counts the terminating NUL and the second does not, so the resize cuts it
    // off: "C:\a" gives 5, then 4. An unset PATH gives "".
    std::string path(GetEnvironmentVariableA("PATH", nullptr, 0), '\0');
    path.resize(GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size())));
    return path;
}

RawValue PysetupRunTest::MachinePath()
{
    return ReadRaw(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path");
}

void PysetupRunTest::ExpectSetUpWith(const std::string& directory, const std::string& label) const
{
    EXPECT_EQ(TextOf(MachinePath()), kBasePath + L";" + Wide(directory) + L";" + Wide(directory) + L"\\Scripts")
        << label;
    const std::vector<Call> calls = Calls();
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 7u) << label;
    EXPECT_EQ(calls[0].program, directory + "\\Scripts\\pip.exe") << label;
    EXPECT_EQ(calls[1].program, directory + "\\python.exe") << label;
}

std::vector<Call> PysetupRunTest::Calls() const
{
    std::vector<Call> calls;
    for (const std::string& line : LogLines(ReadFileBytes(log_))) {
        const std::vector<std::string> fields = Fields(line, 7);
        // The "0" in front makes an empty field read as 0 instead of throwing; the number is still
        // read as decimal, so "0123" is 123.
        calls.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], std::stoull("0" + fields[5]),
                         std::stoull("0" + fields[6])});
    }
    return calls;
}

// A decoy's call is right only when no other directory on the PATH it was
// given holds a program of that name: the program puts the located
// installation's directories there, and they must come before the
// inherited PATH.
void PysetupRunTest::ExpectNoDecoyInPlaceOfTheInstallation() const
{
    for (const Call& call : Calls()) {
        const size_t slash = call.program.find_last_of('\\');
        // Calls from outside the decoy directory are fine here. Paths are compared without regard
        // to case, as Windows does.
        if (_stricmp(call.program.substr(0, slash).c_str(), decoy_.c_str()) != 0) continue;
        std::istringstream entries(call.searchPath);
        for (std::string entry; std::getline(entries, entry, ';');) {
            // `substr(slash)` keeps the backslash, so an entry ...\Scripts is tried as
            // ...\Scripts\pip.exe. Empty entries, as from ";;", are skipped. An entry counts
            // wherever it stands, even behind the decoy.
            if (!entry.empty() && _stricmp(entry.c_str(), decoy_.c_str()) != 0 &&
                fs::exists(entry + call.program.substr(slash)))
                ADD_FAILURE() << "the batch ran " << call.program << " [" << call.arguments
                              << "] from the inherited PATH, though " << entry
                              << " holds one and the PATH was " << call.searchPath;
        }
    }
}

std::vector<PysetupRunTest::ShellStart> PysetupRunTest::ShellStarts() const
{
    std::vector<ShellStart> starts;
    for (const std::string& line : LogLines(ReadFileBytes(shellLog_))) {
        // The command line comes last, so tabs inside it survive the split. The two numbers must
        // be present, as an empty field makes the conversion throw.
        const std::vector<std::string> fields = Fields(line, 4);
        starts.push_back({fields[0] == "1", static_cast<unsigned>(std::stoul(fields[1])), std::stoull(fields[2]),
                          fields[3]});
    }
    return starts;
}

std::vector<std::string> PysetupRunTest::PythonKeys()
{
    std::vector<std::string> lines;
    // The prefix keeps equal keys of different views apart, and the fixed order lets a test
    // compare the lists from before and after a run directly. An absent tree adds no lines.
    const std::pair<const char*, std::vector<std::string>> trees[] = {
        {"HKLM 64-bit ", KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_64KEY)},
        {"HKLM 32-bit ", KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Python", KEY_WOW64_32KEY)},
        {"HKCU ", KeyTree(HKEY_CURRENT_USER, "SOFTWARE\\Python")},
    };
    for (const auto& [root, tree] : trees)
        for (const std::string& line : tree) lines.push_back(root + line);
    return lines;
}

}  // namespace test_support
