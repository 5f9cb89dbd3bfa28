// The fixture of the tests that start pysetup.exe as a process under Wine,
// against the prefix's real registry, with a stand-in Python installation
// that records what the setup script asked of it; and the small helpers
// those tests share.
#pragma once

#include "support/child_process.h"
#include "support/gbk.h"
#include "support/registry_scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// Lets Everyone change `path` (ANSI). Wine keeps no access list of its own
// on a file: a DACL given to it becomes the Unix mode, and one that lets
// Everyone write comes back as such, which is what an ordinary user's
// right to write is here.
void LetEveryoneChange(const std::string& path);

// `out`, the standard output of /check /requirements, without its first
// line, which must be the list's SHA-256 (64 lower-case hexadecimal digits)
// as that line gives it; a failure of the current test when it is not.
std::string WithoutListDigest(const std::string& out);

// The message the system has for a Windows error code in the ANSI code
// page, as FormatMessage gives it (and pysetup.exe quotes it) without its
// line end.
std::string SystemText(DWORD code);

// The machine Path every test starts from.
extern const std::wstring kBasePath;

// The lines of a run, as the tables name them (UTF-8).
extern const char kAdded[];        // a directory appended to Path
extern const char kPresent[];      // a directory already an entry
extern const char kPrompt[];       // the closing prompt
extern const char kCheckPrompt[];  // the closing prompt of /check

// The package lines after a batch in which the stand-in pip installed the
// whole set (UTF-8), and the same as one entry of Lines (joined by CR LF).
extern const std::vector<std::string> kSetInstalled;
extern const std::string kSetInstalledLines;

// Writes `bytes` to `directory\relative`, making the directories on the way
// (a distribution's metadata in a site-packages).
void WriteFileMaking(const std::string& directory, const std::string& relative, const std::string& bytes);

// Writes into `installation`'s site-packages the metadata the stand-in pip
// writes when it installs the whole set.
void WriteInstalledSet(const std::string& installation);

// The lines as the console gets them: GBK bytes, each ended by CR LF.
std::string Lines(std::initializer_list<std::string> utf8Lines);

std::string ReadFileBytes(const std::string& path);

// The lines of a file's bytes, CR LF taken off.
std::vector<std::string> LogLines(const std::string& bytes);

// `text` with every `from` replaced by `to`; the tables' placeholders.
template <typename String>
String Replace(String text, const String& from, const String& to)
{
    for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One call of a stand-in, as its log line records it.
struct Call {
    std::string program;
    std::string arguments;
    std::string directory;
    std::string noCurrentDirectorySearch = {};  // NoDefaultCurrentDirectoryInExePath as inherited
    std::string searchPath = {};  // the PATH it was given; not compared, checked by the fixture
    ULONGLONG started = 0;        // when the stand-in was created, as ChildRun's times; not compared
    ULONGLONG logged = 0;         // when it wrote its line; not compared
    bool operator==(const Call& other) const
    {
        return program == other.program && arguments == other.arguments && directory == other.directory &&
               noCurrentDirectorySearch == other.noCurrentDirectorySearch;
    }
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// The tab-separated fields of a log line; missing ones are empty.
std::vector<std::string> Fields(const std::string& line, size_t count);

// The names in a directory, "." and ".." left out.
std::set<std::string> NamesIn(const std::string& directory);

// Moves a file out of the way for the life of the object.
class HiddenFile {
public:
    explicit HiddenFile(std::string path);
    ~HiddenFile();
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;
    bool hidden() const { return hidden_; }

private:
    std::string path_;
    bool hidden_;
};

// Takes every right on a key away for the life of the object, and puts the
// key's own access list back afterwards through a handle opened before.
class DeniedKey {
public:
    DeniedKey(HKEY root, const char* path);
    ~DeniedKey();
    DeniedKey(const DeniedKey&) = delete;
    DeniedKey& operator=(const DeniedKey&) = delete;
    bool denied() const { return denied_; }

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> saved_;
    bool denied_ = false;
};

// When the machine environment key was last written: a run that changes
// nothing must not write it, not even the same bytes.
FILETIME EnvironmentKeyWritten();
bool operator==(const FILETIME& a, const FILETIME& b);

// Lines 2 to 7 of the setup script, each ended by CR LF.
extern const char kScriptTail[];

// The batch file of a run with the build's mirror.
std::string ExpectedBatch();

class PysetupRunTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers `installPath` machine-wide (64-bit view) as version 3.9.
    void RegisterInstall(const std::wstring& installPath) const;

    // pysetup.exe in the test's directory, with TEMP, the stand-ins' log, a
    // decoy Python first on PATH and an Enter for the closing prompt.
    ChildOptions Options() const;

    // Makes `directory\name` a Unix symbolic link to `target` (relative to
    // that directory), removed again as a link by the tear-down. Wine runs a
    // Unix program started from a Windows one; the link it makes is an
    // ordinary file name to Windows programs.
    bool PlantSymbolicLink(const std::string& directory, const std::string& name, const std::string& target);

    // `text` with "{dir}" for the installation directory, "{DIR}" for it
    // in capitals.
    std::wstring FillInstallDirectory(const wchar_t* text) const;

    static std::string InheritedPath();
    static RawValue MachinePath();

    std::vector<Call> Calls() const;

    // The run made `directory` the installation: both its entries appended
    // to Path, and the batch's seven calls made with its pip and python.
    void ExpectSetUpWith(const std::string& directory, const std::string& label) const;

    // One start of the stand-in shell, as its log line records it.
    struct ShellStart {
        bool showStateGiven;
        unsigned showState;
        ULONGLONG created;  // as ChildRun's times
        std::string commandLine;
    };
    std::vector<ShellStart> ShellStarts() const;

    // SOFTWARE\Python, keys and values, machine-wide in both views and per user.
    static std::vector<std::string> PythonKeys();

    std::string work_;      // new for each test, removed by the tear-down
    std::string temp_;
    std::string log_;
    std::string install_;
    std::string decoy_;     // python.exe and pip.exe, first on the PATH the program inherits
    std::string shellLog_;  // where the stand-in shell records its starts
    // ProgramData as the program is given it, holding pip's machine-wide
    // configuration folder, made by the test and so safe by the rule.
    std::string programData_;
    std::string pipConfig_;

private:
    void ExpectNoDecoyInPlaceOfTheInstallation() const;
    // Removes what the test made, links as links, and fails the test for
    // whatever it cannot remove.
    void RemoveWhatTheTestMade();

    std::vector<std::string> plantedLinks_;

    // Constructed before SetUp and put back after TearDown.
    SavedValue savedPath_{HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path"};
};

}  // namespace test_support
