// Stand-in for the Python installer for Windows (python-X.Y.Z[-amd64].exe),
// run under the name it is copied to: X.Y comes from that name, and a name
// ending "-amd64" or "-arm64" registers in the 64-bit view, any other in the
// 32-bit view with the tag "X.Y-32", as the real one does.
//
// When PYSETUP_INSTALLER_RECORD names a file it first appends one line to
// it: its own path, a tab, its whole command line, a tab, its current
// directory. Then it waits PYSETUP_INSTALLER_DELAY_MS and ends with
// 1618 (or PYSETUP_INSTALLER_BUSY_CODE, decimal or hex after "0x", such
// as 1618's HRESULT) while the record holds no more than
// PYSETUP_INSTALLER_BUSY lines;
// otherwise with PYSETUP_INSTALLER_EXIT (decimal, or hex after "0x"; 0
// when unset), having installed as the real one does when that code is 0,
// 3010, 1641 or one of those as an HRESULT:
// - "InstallAllUsers=1" (no slash before it: the real one ignores
//   "/InstallAllUsers=1") installs into TargetDir="DIR", by default
//   %ProgramW6432%\PythonXY (%ProgramFiles(x86)%\PythonXY-32), and
//   registers HKLM\SOFTWARE\Python\PythonCore\TAG; otherwise into
//   %LOCALAPPDATA%\Programs\Python\PythonXY[-32], registered per user;
// - the registration: the InstallPath key with its default value (DIR and a
//   backslash) and ExecutablePath; SysVersion, Version, DisplayName;
// - DIR\python.exe and DIR\Scripts\pip.exe copied from the directory that
//   PYSETUP_INSTALLER_PAYLOAD names (the recording stand-ins), and
//   DIR\Lib\site-packages.
// Whatever it ends with, "/log FILE" gets a log that ends as the real one's:
// "Exit code: 0x...".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "append_line.h"

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool StartsWith(const char* text, const char* start)
{
    return _strnicmp(text, start, std::strlen(start)) == 0;
}

void SetString(HKEY key, const char* name, const std::string& value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

bool Register(HKEY root, REGSAM view, const std::string& tag, const std::string& version,
              const std::string& directory, const std::string& displayName)
{
    const std::string path = "SOFTWARE\\Python\\PythonCore\\" + tag;
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    SetString(key, "DisplayName", displayName);
    SetString(key, "SysVersion", version.substr(0, version.find('.', version.find('.') + 1)));
    SetString(key, "Version", version);
    RegCloseKey(key);
    if (RegCreateKeyExA(root, (path + "\\InstallPath").c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    SetString(key, "", directory + "\\");
    SetString(key, "ExecutablePath", directory + "\\python.exe");
    RegCloseKey(key);
    return true;
}

// Makes `directory` and every directory above it that is missing.
void MakeDirectories(const std::string& directory)
{
    for (size_t at = directory.find('\\', 3); at != std::string::npos; at = directory.find('\\', at + 1))
        CreateDirectoryA(directory.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(directory.c_str(), nullptr);
}

bool Install(const std::string& directory, const std::string& payload)
{
    MakeDirectories(directory + "\\Scripts");
    MakeDirectories(directory + "\\Lib\\site-packages");
    return CopyFileA((payload + "\\python.exe").c_str(), (directory + "\\python.exe").c_str(), FALSE) &&
           CopyFileA((payload + "\\pip.exe").c_str(), (directory + "\\Scripts\\pip.exe").c_str(), FALSE);
}

}  // namespace

int main(int argc, char** argv)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    const std::string record = Environment("PYSETUP_INSTALLER_RECORD");
    unsigned runs = 0;
    if (!record.empty()) {
        if (!AppendLine(record.c_str(), std::string(self) + "\t" + GetCommandLineA() + "\t" + current + "\r\n"))
            return 2;
        HANDLE file = CreateFileA(record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char buffer[4096];
        DWORD read = 0;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
            for (DWORD i = 0; i < read; ++i) runs += buffer[i] == '\n';
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    Sleep(std::strtoul(Environment("PYSETUP_INSTALLER_DELAY_MS").c_str(), nullptr, 10));

    bool allUsers = false;
    std::string targetDir;
    std::string log;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "InstallAllUsers=1") == 0) allUsers = true;
        if (StartsWith(argv[i], "TargetDir=")) targetDir = argv[i] + std::strlen("TargetDir=");
        if (_stricmp(argv[i], "/log") == 0 && i + 1 < argc) log = argv[++i];
    }

    const std::string busy = Environment("PYSETUP_INSTALLER_BUSY");
    DWORD exitCode = std::strtoul(Environment("PYSETUP_INSTALLER_EXIT").c_str(), nullptr, 0);
    if (!busy.empty() && runs <= std::strtoul(busy.c_str(), nullptr, 10)) {
        const std::string code = Environment("PYSETUP_INSTALLER_BUSY_CODE");
        exitCode = code.empty() ? ERROR_INSTALL_ALREADY_RUNNING : std::strtoul(code.c_str(), nullptr, 0);
    }
    const DWORD plain = (exitCode >> 16) == 0x8007 ? exitCode & 0xFFFF : exitCode;

    if (plain == 0 || plain == ERROR_SUCCESS_REBOOT_REQUIRED || plain == ERROR_SUCCESS_REBOOT_INITIATED) {
        // "python-3.11.9-amd64.exe": version 3.11.9, X.Y 3.11.
        const std::string name = std::strrchr(self, '\\') + 1;
        const size_t start = name.find('-') + 1;
        const std::string version = name.substr(start, name.find_first_of("-.", name.find('.', name.find('.', start) + 1)) - start);
        const std::string xy = version.substr(0, version.find('.', version.find('.') + 1));
        const bool wide = name.find("-amd64") != std::string::npos || name.find("-arm64") != std::string::npos;
        const std::string tag = wide ? xy : xy + "-32";
        std::string folder = "Python" + xy.substr(0, xy.find('.')) + xy.substr(xy.find('.') + 1) + (wide ? "" : "-32");
        std::string directory = targetDir;
        if (directory.empty())
            directory = !allUsers ? Environment("LOCALAPPDATA") + "\\Programs\\Python\\" + folder
                                  : Environment(wide ? "ProgramW6432" : "ProgramFiles(x86)") + "\\" + folder;
        const std::string displayName = "Python " + version + (wide ? " (64-bit)" : " (32-bit)");
        const bool done = Install(directory, Environment("PYSETUP_INSTALLER_PAYLOAD")) &&
                          (allUsers ? Register(HKEY_LOCAL_MACHINE, wide ? KEY_WOW64_64KEY : KEY_WOW64_32KEY, tag,
                                               version, directory, displayName)
                                    : Register(HKEY_CURRENT_USER, 0, tag, version, directory, displayName));
        if (!done) exitCode = 0x80070643;
    }
    if (!log.empty()) {
        char line[64];
        std::snprintf(line, sizeof line, "Exit code: 0x%lx\r\n", static_cast<unsigned long>(exitCode));
        HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string text = std::string("Stand-in Python installer\r\n") + GetCommandLineA() + "\r\n" + line;
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE) {
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    return static_cast<int>(exitCode);
}
