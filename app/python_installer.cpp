#include "app/python_installer.h"

#include "app/exit_codes.h"
#include "app/python_choice.h"

#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/executable_image.h"
#include "platform/handles.h"
#include "platform/private_folder.h"
#include "platform/sha256.h"
#include "platform/shell.h"
#include "platform/text_file.h"
#include "registration/who_may_write.h"
#include "registration/install_locator.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using platform::WriteLine;

namespace {

// Another installation holds the Windows Installer: tried again every
// interval for ten minutes.
constexpr DWORD kBusy = ERROR_INSTALL_ALREADY_RUNNING;
constexpr unsigned kRetries = 20;
constexpr DWORD kLargestInstaller = 512u << 20;

// The 30 s between the progress lines and between the tries.
// PYSETUP_TEST_WAIT_MS, a test setting, makes it shorter; the number of
// tries stays.
unsigned WaitInterval()
{
    const unsigned long shorter = std::strtoul(platform::GetEnvironmentString("PYSETUP_TEST_WAIT_MS").c_str(), nullptr, 10);
    return shorter > 0 && shorter < 30000 ? shorter : 30000;
}

// A bundle ends with a Windows code or with the same code as an HRESULT.
bool IsHresult(DWORD code)
{
    return (code >> 16) == 0x8007;
}

DWORD Plain(DWORD code)
{
    return IsHresult(code) ? code & 0xFFFF : code;
}

std::string Shown(DWORD code)
{
    char hex[16];
    wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(code));
    return IsHresult(code) ? hex : std::to_string(code);
}

// Reads the whole of FILE into `bytes`, once; why it cannot be used, or "".
std::string ReadInstaller(const std::wstring& file, std::string& bytes)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return platform::SystemMessage(GetLastError());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "是目录，不是文件";
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kLargestInstaller) return "文件过大";
    try {
        bytes = platform::ReadFileStart(file, data.nFileSizeLow);
    } catch (const platform::EInOutError& failure) {
        return platform::SystemMessage(failure.ErrorCode());
    }
    // A Windows program starts with an MZ header that points to a PE header.
    return platform::ImageMachine(bytes) ? "" : "不是 Windows 程序";
}

// Beside the run's own log, in a place the administrator chose; otherwise
// in `folder`, a new one of the run's own kept after it for the
// administrator to read: a fixed name in a TEMP that everyone may write
// (C:\Windows\Temp under SYSTEM) could be a file or link someone put there.
std::wstring InstallerLog(const std::optional<std::wstring>& runLog, std::optional<platform::TPrivateFolder>& folder)
{
    if (!runLog) return folder.emplace(L"pysetup-log-", platform::TPrivateFolder::End::Kept).Path() +
                        L"\\pysetup-python-install.log";
    std::wstring directory = platform::FullPathName(*runLog);
    directory.resize(directory.find_last_of(L'\\') + 1);
    return directory + L"pysetup-python-install.log";
}

// Runs the copy to its end, with a line every interval when someone watches
// the console; its exit code.
DWORD RunInstaller(const std::wstring& copy, std::wstring commandLine, const std::wstring& directory, unsigned wait)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        directory.c_str(), &startup, &started))
        platform::RaiseLastError("CreateProcessW");
    const platform::UniqueHandle process(started.hProcess);
    const platform::UniqueHandle thread(started.hThread);
    const bool watched = GetConsoleWindow() != nullptr;
    platform::FlushOutputQuietly();
    while (WaitForSingleObject(process.get(), wait) == WAIT_TIMEOUT) {
        if (!watched) continue;
        WriteLine("仍在安装...");
        platform::FlushOutputQuietly();
    }
    return platform::WaitForProcess(process);
}

// The InstallPath of the one machine-wide registration that is not in
// `before` (of `tag`, when given) and whose directory is there; "" when
// there is none or more than one.
std::string NewRegistration(const std::vector<PythonRegistration>& before, const std::optional<std::string>& tag)
{
    const std::vector<PythonRegistration> after = ListPythonRegistrations();
    const PythonRegistration* found = nullptr;
    int count = 0;
    for (const PythonRegistration& registration : after) {
        if (registration.place == RegistryPlace::User || !registration.installPath ||
            platform::WithoutTrailingBackslash(*registration.installPath).empty() ||
            DirectoryIsMissing(*registration.installPath) || (tag && !HasTag(registration, *tag)))
            continue;
        // The same place and tag with another InstallPath is new: the
        // installer has registered it again elsewhere.
        const PythonRegistration* old = RegistrationIn(before, registration.place, registration.tag);
        if (!old || old->installPath != registration.installPath) ++count, found = &registration;
    }
    return count == 1 ? *found->installPath : std::string();
}

}  // namespace

InstalledPython InstallPython(const InstallerChoice& choice, const std::optional<std::string>& python)
{
    const std::string shown = platform::WideToAnsi(choice.file);
    std::string bytes;
    const std::string unusable = ReadInstaller(choice.file, bytes);
    // The installer runs with the run's rights: only bytes nobody else
    // could have chosen are run. It reads what lies beside it, too.
    const char* refusal = !unusable.empty() ? "无法使用 Python 安装程序: "
                          : choice.sha256   ? (platform::Sha256Hex(bytes) != *choice.sha256
                                                   ? "Python 安装程序的 SHA-256 不符: "
                                                   : nullptr)
                                            : nullptr;
    const WriteVerdict verdict =
        refusal || choice.sha256 ? WriteVerdict{} : JudgeLocation(choice.file, LocationKind::Program);
    if (!verdict.safe) {
        WriteLine(UnsafeLocationLine("Python 安装程序所在位置普通用户可写，请用 /installer-sha256 指定校验值: ", verdict));
        return {kRefused, {}};
    }
    if (refusal) {
        WriteLine(refusal + shown + (unusable.empty() ? "" : "（" + unusable + "）"));
        return {kRefused, {}};
    }
    platform::TPrivateFolder folder;
    const std::wstring copy = folder.WriteFile(choice.file.substr(choice.file.find_last_of(L"\\/:") + 1), bytes);
    bytes = std::string();

    // /python DIR is where it installs, /python TAG what it must register.
    const bool toDirectory = python && NamesDirectory(*python);
    std::optional<platform::TPrivateFolder> logFolder;
    const std::wstring log = InstallerLog(choice.runLog, logFolder);
    // No slash before a name=value: the installer would ignore it and
    // install for the running account alone. Path is the run's own step.
    std::wstring commandLine = L"\"" + copy;
    commandLine += L"\" /quiet /norestart InstallAllUsers=1 PrependPath=0 Include_test=0";
    if (toDirectory) {
        commandLine += L" TargetDir=\"";
        commandLine += platform::AnsiToWide(platform::WithoutTrailingBackslash(platform::FullPathName(*python)));
        commandLine += L"\"";
    }
    commandLine += L" /log \"" + log + L"\"";
    const std::string logShown = platform::WideToAnsi(log);
    WriteLine("正在安装 Python: " + shown);
    WriteLine("Python 安装程序的日志: " + logShown);

    // One whose directory was gone, and which the installer fills again
    // under the same values, is new.
    std::vector<PythonRegistration> before = ListPythonRegistrations();
    before.erase(std::remove_if(before.begin(), before.end(),
                                [](const PythonRegistration& old) {
                                    return old.installPath && DirectoryIsMissing(*old.installPath);
                                }),
                 before.end());
    const unsigned wait = WaitInterval();
    DWORD code = 0;
    for (unsigned retry = 0;; ++retry) {
        code = RunInstaller(copy, commandLine, platform::AnsiToWide(platform::SystemDirectory()), wait);
        if (Plain(code) != kBusy || retry == kRetries) break;
        if (retry == 0) WriteLine("另一个安装正在进行，稍后重试...");
        platform::FlushOutputQuietly();
        platform::Pause(wait);
    }
    const std::string codeShown = Shown(code);
    WriteLine("Python 安装程序已结束，退出代码: " + codeShown);
    const DWORD plain = Plain(code);
    if (plain == kBusy) return {static_cast<int>(kBusy), {}};
    const bool restart = plain == ERROR_SUCCESS_REBOOT_REQUIRED || plain == ERROR_SUCCESS_REBOOT_INITIATED;
    if (plain != ERROR_SUCCESS && !restart) {
        WriteLine("Python 安装失败，退出代码: " + codeShown + "，安装日志: " + logShown);
        return {kUndone, {}};
    }
    InstalledPython installed{restart ? static_cast<int>(ERROR_SUCCESS_REBOOT_REQUIRED) : 0,
                              NewRegistration(before, toDirectory ? std::nullopt : python)};
    if (installed.installPath.empty()) {
        WriteLine("Python 安装程序已结束，但没有找到新注册的 Python");
        installed.exitCode = kUndone;
    }
    return installed;
}
