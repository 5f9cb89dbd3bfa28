/*
 * Turns a folder holding a copied Python runtime into a machine-wide registration, reports whether
 * it already is one, or takes such registrations away. Registering and reporting share one path:
 * the folder is checked first, which either gives a refusal or builds the registration it should
 * have, and that is then compared with what the registry lists under the same tag and place. Only
 * a free tag leads to a write, so another folder's registration is never overwritten. Removal
 * skips the folder check and matches listed entries by install path alone, so it does not depend
 * on the runtime's files.
 */
#include "app/python_register.h"

#include "app/exit_codes.h"
#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/executable_image.h"
#include "platform/file_version.h"
#include "platform/text_file.h"
#include "registration/install_locator.h"
#include "registration/runtime_keys.h"
#include "registration/runtime_registration.h"
#include "registration/who_may_write.h"

#include <optional>
#include <vector>

using platform::WriteLine;

namespace {

// A PE header lies within the first few hundred bytes of any linker's output.
constexpr size_t kHeaderBytes = 4096;

// The rule of who may write, as this step asks it of the runtime's folder:
// it goes on the machine Path, where every service and console finds what
// lies in it; "" when it is safe.
std::string OthersMayChange(const std::string& directory)
{
    const WriteVerdict verdict = JudgeLocation(platform::AnsiToWide(directory), LocationKind::ReadFolder);
    return verdict.safe ? std::string() : UnsafeLocationLine("普通用户可写: ", verdict);
}

// Either `refusal` is set or `registration` is filled, never both, so read `refusal` first.
// `directory` may be empty or only partly vetted when the folder was refused, which is why
// messages about a refusal use `shown`.
struct RuntimeCheck {
    std::string shown;      // the folder as given (ANSI)
    std::string directory;  // absolute, without a trailing backslash (ANSI)
    std::string refusal;    // why it cannot be registered; "" when it can
    RuntimeRegistration registration;
};

bool IsAbsoluteLocal(const std::wstring& path)
{
    // The size test comes first because the rest indexes three characters. `| 0x20` folds ASCII
    // capitals to small letters: 'D' (0x44) becomes 'd' (0x64). "D:\Py" passes; "D:Py", "D:" and
    // "\\server\share" do not.
    return path.size() >= 3 && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
           path[2] == L'\\';
}

// Why the folder cannot be registered, "" when it can; fills `check` on
// the way. Reads only.
std::string Refusal(const std::wstring& given, RuntimeCheck& check)
{
    // The order matters: each test relies on the ones before it, and the first failure is the one
    // reported. The file tests, for instance, use a path already known to be absolute, convertible
    // and short enough.
    if (!IsAbsoluteLocal(given)) return "不是本机的绝对路径";
    // Registry values are written in the ANSI code page.
    if (platform::AnsiToWide(check.shown) != given) return "路径含有当前代码页以外的字符";
    check.directory = platform::WithoutTrailingBackslash(platform::FullPathName(check.shown));
    // `sizeof` counts the terminating null, so the suffix adds 13. Were kMaxPath 260, a folder of
    // 247 characters would just pass and one of 248 would be refused. pythonw.exe is the longer of
    // the two program names, so python.exe fits as well.
    if (check.directory.empty() || check.directory.size() + sizeof "\\pythonw.exe" > platform::kMaxPath)
        return "路径过长";
    // The trailing backslash was stripped above; one that is still there belongs to a root such as
    // "D:\".
    if (platform::EndsWithBackslash(check.directory)) return "是驱动器的根目录";
    // It goes on the machine Path, where these would split or break it.
    if (check.directory.find_first_of(";\"") != std::string::npos) return "路径含有分号或引号";
    const std::wstring directory = platform::AnsiToWide(check.directory);
    const std::wstring python = directory + L"\\python.exe";
    if (!platform::IsFile(python)) return "没有 python.exe";
    if (!platform::IsDirectory(directory + L"\\Lib")) return "没有 Lib 目录";
    std::string header;
    try {
        header = platform::ReadFileStart(python, kHeaderBytes);
    } catch (const platform::EInOutError& failure) {
        // An unreadable python.exe becomes a refusal like the others, so callers need not handle
        // this exception.
        return "python.exe: " + platform::SystemMessage(failure.ErrorCode());
    }
    const std::optional<unsigned> image = platform::ImageMachine(header);
    if (!image) return "python.exe 不是 Windows 程序";
    const std::optional<RuntimeMachine> machine = RuntimeMachineOf(*image);
    if (!machine) return "python.exe 不是 x86、AMD64 或 ARM64 的程序";
    const std::optional<std::array<unsigned, 4>> fileVersion = platform::FileVersion(python);
    if (!fileVersion) return "python.exe 没有版本信息";
    const PythonVersion version = PythonVersionOf(*fileVersion);
    if (version.full.empty()) return "python.exe 的版本不是 CPython 的编号";
    // Asked last, once the folder is known to hold a usable runtime, and before any registration
    // is built for it.
    if (std::string unsafe = OthersMayChange(check.directory); !unsafe.empty()) return unsafe;
    // Reached only when every test has passed. Whether pythonw.exe exists is passed along rather
    // than required.
    check.registration =
        RegistrationOfRuntime(check.directory, version, *machine, platform::IsFile(directory + L"\\pythonw.exe"));
    return {};
}

RuntimeCheck CheckRuntime(const std::wstring& given)
{
    RuntimeCheck check;
    check.shown = platform::WideToAnsi(given);
    // `shown` must be set before this call: Refusal converts it back to wide text and compares it
    // with `given` to detect characters the code page lost.
    check.refusal = Refusal(given, check);
    return check;
}

void SayRefused(const RuntimeCheck& check)
{
    WriteLine("无法注册 Python: " + check.shown + "（" + check.refusal + "）");
}

// The other folder that holds the tag, as the refusal names it.
void SayTakenBy(const RuntimeRegistration& registration, const PythonRegistration& taken)
{
    WriteLine("已有其他 Python 注册为 " + registration.tag + ": " + taken.installPath.value_or(""));
}

std::string KeyName(const RuntimeRegistration& registration)
{
    return "HKLM\\SOFTWARE\\Python\\PythonCore\\" + registration.tag;
}

const char* ViewName(bool view64)
{
    return view64 ? "（64 位视图）" : "（32 位视图）";
}

void WriteValues(const std::vector<RegistryText>& values)
{
    // A value with an empty name is the key's default value, so it is printed with a label instead
    // of a blank.
    for (const RegistryText& value : values)
        WriteLine("    " + (value.name.empty() ? std::string("(默认)") : value.name) + " = " + value.value);
}

// What a dry run would write: the keys, their view and their values.
void DescribeRegistration(const RuntimeCheck& check)
{
    const RuntimeRegistration& registration = check.registration;
    WriteLine("将注册 Python " + registration.version + ": " + check.directory);
    WriteLine("  " + KeyName(registration) + ViewName(registration.view64));
    WriteValues(registration.values);
    WriteLine("  " + KeyName(registration) + "\\InstallPath");
    WriteValues(registration.installPathValues);
}

// The registration of the same tag in the same place, as the listing reads it.
const PythonRegistration* SameTag(const std::vector<PythonRegistration>& registrations,
                                  const RuntimeRegistration& registration)
{
    // Null means the tag is free in that place. Callers keep the list alive for as long as they
    // use the result.
    return RegistrationIn(registrations, PlaceOf(registration), registration.tag);
}

bool IsRegisteredAt(const PythonRegistration& registration, const std::string& directory)
{
    // An entry without an InstallPath matches no folder. RegisterRuntime therefore treats its tag
    // as taken and refuses, rather than completing the entry.
    return registration.installPath && SameInstallPath(*registration.installPath, directory);
}

}  // namespace

RegisteredRuntime RegisterRuntime(const std::wstring& directory, bool whatIf)
{
    const RuntimeCheck check = CheckRuntime(directory);
    RegisteredRuntime registered;
    if (!check.refusal.empty()) {
        SayRefused(check);
        registered.exitCode = kRefused;
        return registered;
    }
    const RuntimeRegistration& registration = check.registration;
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    const PythonRegistration* taken = SameTag(registrations, registration);
    if (taken && !IsRegisteredAt(*taken, check.directory)) {
        SayTakenBy(registration, *taken);
        registered.exitCode = kRefused;
        return registered;
    }
    // The same folder already holds the tag: nothing is written, and a dry run says so too instead
    // of listing values.
    if (taken) {
        WriteLine("已注册: " + check.directory + "（" + registration.tag + "）");
    } else if (whatIf) {
        DescribeRegistration(check);
    } else {
        try {
            WriteRuntimeRegistration(registration);
        } catch (const platform::ERegistryException& failure) {
            WriteLine("注册 Python 失败: " + check.directory + "（" + failure.Message() + "）");
            // `directory` stays empty on this path, so callers must look at `exitCode` before
            // using it.
            registered.exitCode = kUndone;
            return registered;
        }
        WriteLine("已注册 Python " + registration.version + ": " + check.directory);
    }
    // Also filled in by a dry run and for an existing registration, so the caller can carry on
    // with the folder in all three cases.
    registered.directory = check.directory;
    registered.needsPip = !platform::IsFile(platform::AnsiToWide(check.directory + "\\Scripts\\pip.exe"));
    return registered;
}

bool ReportRuntimeRegistered(const std::wstring& directory)
{
    const RuntimeCheck check = CheckRuntime(directory);
    if (!check.refusal.empty()) {
        SayRefused(check);
        return false;
    }
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    const PythonRegistration* taken = SameTag(registrations, check.registration);
    // Both the tag and the folder must match. The same folder registered under a different tag
    // still counts as not registered.
    if (taken && IsRegisteredAt(*taken, check.directory)) return true;
    if (taken)
        SayTakenBy(check.registration, *taken);
    else
        WriteLine("未注册为 Python " + check.registration.tag + ": " + check.directory);
    return false;
}

bool UnregisterRuntime(const std::string& directory, bool whatIf)
{
    bool any = false;
    for (const PythonRegistration& registration : ListPythonRegistrations()) {
        // Per-user entries are left alone even when they name this folder. The loop goes on after
        // a match, since one folder may be registered under several tags or in both views.
        if (registration.place == RegistryPlace::User || !IsRegisteredAt(registration, directory)) continue;
        any = true;
        // The key text is the same for both views, so the view name is what tells two such lines
        // apart.
        const std::string key = std::string("HKLM\\SOFTWARE\\Python\\PythonCore\\") + registration.tag +
                                ViewName(registration.place == RegistryPlace::Machine);
        if (whatIf) {
            WriteLine("将删除 Python 的注册: " + key);
            continue;
        }
        // If this throws, the loop ends there: entries deleted earlier stay deleted and have had
        // their lines, while this one gets none.
        DeleteMachineRegistration(registration.place, registration.tag);
        WriteLine("已删除 Python 的注册: " + key);
    }
    if (!any) WriteLine("没有注册在此目录的 Python: " + directory);
    // Finding nothing also counts as success, so removing twice is harmless; a failed deletion
    // leaves as an exception, not as false.
    return true;
}
