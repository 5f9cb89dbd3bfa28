// Stand-in for python.exe and Scripts\pip.exe of a Python installation: it
// prints what it was asked and, when PYSETUP_STANDIN_LOG names a file,
// appends one line to it: its own path, a tab, its arguments, a tab, its
// current directory, a tab, the value of NoDefaultCurrentDirectoryInExePath
// it inherited, a tab, the PATH it was given, a tab, when it was created and,
// after another tab, when it wrote the line (100-ns units of the system
// clock, as GetProcessTimes gives them). The arguments are separated
// by spaces; one that is empty or holds a space, tab or quote is written as
// a command line carries it (in quotes, a quote and the backslashes before
// a quote escaped), so that one argument "a b" reads apart from two. With
// PYSETUP_STANDIN_DELAY_MS set, "pip show" waits that long before logging,
// so a caller that does not wait for the batch to end finds the line
// missing. With PYSETUP_STANDIN_FAIL naming its first argument ("show"), it
// ends with exit code 3, as pip does when a package is missing.
//
// What a real pip leaves behind: "pip install NAME" or "pip install
// NAME==VERSION" (extras, other clauses and a marker beside, several
// requirements in one install, or "-r FILE" with one a line) by the
// Scripts\pip.exe of an installation writes
// Lib\site-packages\NAME-VERSION.dist-info\METADATA there for each project
// (VERSION that of the first of its lines with "==", else with ">=" or
// "~=", else 2.11.0, a pin's ".*" as ".0"; NAME with "-" written "_" in
// the folder's name, as pip names it), as a wheel's installation does;
// older entries of the project are left alone. Markers are not evaluated:
// every line is installed. The bytes of such a FILE, read as the batch
// runs, are appended to the file PYSETUP_STANDIN_READ names; a FILE that
// cannot be read ends the install with exit code 1. With
// PYSETUP_STANDIN_FAIL_INSTALL naming one of the requirements
// ("cryptography==3.3.2") that install ends with exit code 1 and writes
// nothing. With PYSETUP_STANDIN_REQUIRES naming a file of lines
// "NAME<TAB>REQUIREMENT", each METADATA of NAME gets "Requires-Dist:
// REQUIREMENT" for each of its lines, in their order.
//
// What Python's ensurepip leaves behind: "python.exe -m ensurepip ..." by
// the python.exe of an installation copies the program that
// PYSETUP_STANDIN_ENSUREPIP names to Scripts\pip.exe there.
//
// What an unattended run shows of the batch's programs:
// - PYSETUP_STANDIN_PRINT names a file whose bytes "pip show" writes to
//   standard output after its line (and after its delay), unchanged.
// - PYSETUP_STANDIN_SEEN names a file to which every call appends what it
//   was started with: its own path, a tab, its arguments, a tab, the value
//   of PYTHONIOENCODING ("-" when unset), a tab, its standard input ("end"
//   when a read gives nothing at once, "console", or the number of bytes a
//   read gave), a tab, "window" or "no window" for its console.
// - PYSETUP_STANDIN_LINGER_MS makes "pip show" start a copy of itself that
//   holds the standard handles it inherited that long after "pip show" has
//   ended. The copy appends "started" and, at its end, "ended" to the file
//   PYSETUP_STANDIN_LINGER_LOG names.
#include "append_line.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    return quoted.append(2 * backslashes, '\\') + "\"";
}

// What a read of standard input gives, without waiting on a console.
std::string StandardInput()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) return "console";
    char bytes[64];
    DWORD read = 0;
    if (!ReadFile(input, bytes, sizeof bytes, &read, nullptr) || read == 0) return "end";
    return std::to_string(read);
}

void PrintFile(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, read, &written, nullptr);
    }
    CloseHandle(file);
}

// Starts this program again as the copy that outlives us, with every
// inheritable handle (the standard ones among them) inherited.
void StartLingeringCopy(const char* self, const char* milliseconds)
{
    SetEnvironmentVariableA("PYSETUP_STANDIN_LINGERING", milliseconds);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string commandLine = std::string("\"") + self + "\"";
    if (CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableA("PYSETUP_STANDIN_LINGERING", nullptr);
    // Not before the copy runs: the batch's end must find it there.
    const char* log = std::getenv("PYSETUP_STANDIN_LINGER_LOG");
    for (int i = 0; log && *log && i < 500 && GetFileAttributesA(log) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
}

int Linger(const char* milliseconds)
{
    const char* log = std::getenv("PYSETUP_STANDIN_LINGER_LOG");
    if (log && *log) AppendLine(log, "started\r\n");
    Sleep(std::strtoul(milliseconds, nullptr, 10));
    if (log && *log) AppendLine(log, "ended\r\n");
    return 0;
}

// The lines of the requirements file `path`, as pip reads them from it
// while the batch runs; its bytes appended to the file PYSETUP_STANDIN_READ
// names. False when it cannot be read.
bool ReadRequirementsFile(const char* path, std::vector<std::string>& requirements)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    const char* record = std::getenv("PYSETUP_STANDIN_READ");
    if (record && *record && !AppendLine(record, bytes)) return false;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) requirements.push_back(line);
        start = end + 1;
    }
    return true;
}

// The requirements of "pip install [options] REQUIREMENT...", the options
// and their values passed over, those of "-r FILE" read from the file;
// false when such a file cannot be read.
bool InstalledRequirements(int argc, char** argv, std::vector<std::string>& requirements)
{
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-r" && i + 1 < argc) {
            if (!ReadRequirementsFile(argv[++i], requirements)) return false;
        } else if (argument == "--find-links" || argument == "-f" || argument == "--index-url" || argument == "-i") {
            ++i;
        } else if (!argument.empty() && argument[0] != '-') {
            requirements.push_back(argument);
        }
    }
    return true;
}

// The installation a Scripts\pip.exe belongs to; "" for a pip elsewhere.
std::string InstallationOf(const std::string& self)
{
    const std::string directory = self.substr(0, self.find_last_of('\\'));
    const size_t slash = directory.find_last_of('\\');
    if (slash == std::string::npos || _stricmp(directory.c_str() + slash + 1, "Scripts") != 0) return {};
    return directory.substr(0, slash);
}

// The project's name is the requirement up to its extras, clauses or
// marker.
std::string ProjectOf(const std::string& requirement)
{
    return requirement.substr(0, requirement.find_first_of("[=<>~!; ,"));
}

// Where the version a requirement's clauses ask for begins: that of "==",
// else ">=", else "~="; npos for none. The rank says which it is: 3 to 1,
// 0 for none.
size_t PinOf(const std::string& requirement, int& rank)
{
    const std::string clauses = requirement.substr(0, requirement.find(';'));
    rank = 3;
    for (const char* op : {"==", ">=", "~="}) {
        const size_t at = clauses.find(op);
        if (at != std::string::npos) return at;
        --rank;
    }
    return std::string::npos;
}

// The version is the one PinOf finds, up to the next clause or the marker,
// a wildcard's "*" made 0.
bool WriteMetadata(const std::string& installation, const std::string& requirement)
{
    const std::string name = ProjectOf(requirement);
    int rank = 0;
    const size_t pin = PinOf(requirement, rank);
    std::string version = "2.11.0";
    if (pin != std::string::npos) {
        const size_t start = pin + (requirement.compare(pin, 3, "===") == 0 ? 3 : 2);
        version = requirement.substr(start, requirement.find_first_of(",;", start) - start);
        version.erase(0, version.find_first_not_of(' '));
        version.erase(version.find_last_not_of(' ') + 1);
        if (version.size() > 1 && version.compare(version.size() - 2, 2, ".*") == 0) version.back() = '0';
    }
    std::string directory = installation + "\\Lib";
    CreateDirectoryA(directory.c_str(), nullptr);
    directory += "\\site-packages";
    CreateDirectoryA(directory.c_str(), nullptr);
    std::string folderName = name;
    for (char& c : folderName)
        if (c == '-') c = '_';
    directory += "\\" + folderName + "-" + version + ".dist-info";
    CreateDirectoryA(directory.c_str(), nullptr);
    HANDLE file = CreateFileA((directory + "\\METADATA").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string requires;
    if (const char* path = std::getenv("PYSETUP_STANDIN_REQUIRES")) {
        std::string lines;
        HANDLE list = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD read = 0;
        while (list != INVALID_HANDLE_VALUE && ReadFile(list, buffer, sizeof buffer, &read, nullptr) && read > 0)
            lines.append(buffer, read);
        if (list != INVALID_HANDLE_VALUE) CloseHandle(list);
        for (size_t start = 0; start < lines.size();) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start - (end > start && lines[end - 1] == '\r'));
            start = end + 1;
            const size_t tab = line.find('\t');
            if (tab != std::string::npos && line.compare(0, tab, name) == 0 && tab == name.size())
                requires += "Requires-Dist: " + line.substr(tab + 1) + "\r\n";
        }
    }
    const std::string metadata = "Metadata-Version: 2.1\r\nName: " + name + "\r\nVersion: " + version +
                                 "\r\nSummary: written by the stand-in pip\r\n" + requires + "\r\n" + name +
                                 " as the stand-in installs it.\r\n";
    DWORD written = 0;
    const bool ok = WriteFile(file, metadata.data(), static_cast<DWORD>(metadata.size()), &written, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* lingering = std::getenv("PYSETUP_STANDIN_LINGERING")) return Linger(lingering);

    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);

    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + Quoted(argv[i]);
    std::printf("[stand-in %s] %s\n", std::strrchr(self, '\\') + 1, arguments.c_str());
    std::fflush(stdout);

    const char* seen = std::getenv("PYSETUP_STANDIN_SEEN");
    if (seen && *seen) {
        const char* encoding = std::getenv("PYTHONIOENCODING");
        const std::string line = std::string(self) + "\t" + arguments + "\t" + (encoding ? encoding : "-") + "\t" +
                                 StandardInput() + "\t" + (GetConsoleWindow() ? "window" : "no window") + "\r\n";
        if (!AppendLine(seen, line)) return 2;
    }

    const bool show = argc > 1 && std::strcmp(argv[1], "show") == 0;
    const char* delay = std::getenv("PYSETUP_STANDIN_DELAY_MS");
    if (delay && show) Sleep(std::strtoul(delay, nullptr, 10));
    const char* print = std::getenv("PYSETUP_STANDIN_PRINT");
    if (print && *print && show) PrintFile(print);
    const char* linger = std::getenv("PYSETUP_STANDIN_LINGER_MS");
    if (linger && *linger && show) StartLingeringCopy(self, linger);

    const char* log = std::getenv("PYSETUP_STANDIN_LOG");
    const char* path = std::getenv("PATH");
    if (log && *log) {
        FILETIME created = {}, ended, kernel, user, now;
        GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
        GetSystemTimeAsFileTime(&now);
        const auto number = [](const FILETIME& time) {
            return std::to_string((ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime);
        };
        const char* noCurrentDirectory = std::getenv("NoDefaultCurrentDirectoryInExePath");
        const std::string line = std::string(self) + "\t" + arguments + "\t" + directory + "\t" +
                                 (noCurrentDirectory ? noCurrentDirectory : "") + "\t" + (path ? path : "") +
                                 "\t" + number(created) + "\t" + number(now) + "\r\n";
        if (!AppendLine(log, line)) return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "install") == 0) {
        // Like pip, all of one install or nothing.
        std::vector<std::string> requirements;
        if (!InstalledRequirements(argc, argv, requirements)) {
            std::printf("ERROR: Could not open requirements file\n");
            return 1;
        }
        const char* failInstall = std::getenv("PYSETUP_STANDIN_FAIL_INSTALL");
        for (const std::string& requirement : requirements)
            if (failInstall && requirement == failInstall) return 1;
        const std::string installation = InstallationOf(self);
        // A project on several lines is one installation, at the first of
        // its lines that asks for the version of the highest rank.
        std::map<std::string, size_t> chosen;
        std::vector<std::string> projects;
        const auto rankOf = [&](size_t i) {
            int rank = 0;
            PinOf(requirements[i], rank);
            return rank;
        };
        for (size_t i = 0; i < requirements.size(); ++i) {
            std::string project = ProjectOf(requirements[i]);
            CharLowerBuffA(project.data(), static_cast<DWORD>(project.size()));
            const auto [at, first] = chosen.emplace(project, i);
            if (first) projects.push_back(project);
            if (!first && rankOf(i) > rankOf(at->second)) at->second = i;
        }
        for (const std::string& project : projects)
            if (!installation.empty() && !WriteMetadata(installation, requirements[chosen[project]])) return 2;
    }
    const char* ensurePip = std::getenv("PYSETUP_STANDIN_ENSUREPIP");
    if (ensurePip && *ensurePip && argc > 2 && std::strcmp(argv[1], "-m") == 0 &&
        std::strcmp(argv[2], "ensurepip") == 0) {
        std::string scripts = self;
        scripts = scripts.substr(0, scripts.find_last_of('\\')) + "\\Scripts";
        CreateDirectoryA(scripts.c_str(), nullptr);
        if (!CopyFileA(ensurePip, (scripts + "\\pip.exe").c_str(), FALSE)) return 2;
    }
    const char* fail = std::getenv("PYSETUP_STANDIN_FAIL");
    return fail && argc > 1 && std::strcmp(argv[1], fail) == 0 ? 3 : 0;
}
