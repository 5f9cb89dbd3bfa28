#include "registration/system_path.h"

#include "platform/ansi_text.h"
#include "platform/broadcast.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "registration/who_may_write.h"
#include "registration/path_entries.h"

using platform::WideStringValue;
using platform::WriteLine;

namespace {

constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr char kPathValue[] = "Path";
// How often a step works its value out again because Path changed under it.
constexpr int kAttempts = 5;

// Opens the machine environment for reading and writing, or says that it
// cannot.
bool OpenEnvironment(platform::TRegistry& registry)
{
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(kEnvironmentKey, true)) return true;
    WriteLine("无法打开系统环境变量，PATH 未修改（需要管理员权限）");
    return false;
}

// The machine Path as it stands, opened for reading only; false when the
// environment cannot be opened.
bool ReadMachinePath(std::wstring& path)
{
    platform::TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kEnvironmentKey, false)) return false;
    path = registry.ReadWideString(kPathValue).text;
    return true;
}

// What one step does to the value it starts from.
struct Change {
    bool writes;
    std::wstring updated;  // when it writes
    std::string line;      // what it says
    bool done;             // the directory is as the step wants it
};

// One step: the change worked out from the value the step starts from and,
// in a real run, made only while Path still holds that value. Installers
// write Path too and take no lock of ours; when one did meanwhile, the change
// is worked out again from what is there now, a few times at most, and
// then `failed` is said and nothing is written.
template <typename WorkOut>
bool Step(std::optional<WideStringValue>& value, bool whatIf, const std::string& failed, WorkOut workOut)
{
    platform::TRegistry registry(KEY_READ | KEY_WRITE);
    if (!OpenEnvironment(registry)) return false;
    // UTF-16 from read to write: an ANSI round trip would damage entries
    // with characters outside the code page.
    WideStringValue basis = value ? *value : registry.ReadWideString(kPathValue);
    value.reset();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Change change = workOut(basis.text);
        if (!whatIf) {
            // Read again just before acting on it: the value the step
            // started from may be the last step's, or a moment old.
            WideStringValue now = registry.ReadWideString(kPathValue);
            if (now.text != basis.text || now.type != basis.type) {
                basis = std::move(now);
                continue;
            }
        }
        if (change.writes) {
            // REG_EXPAND_SZ unless it was plain REG_SZ, so that %SystemRoot%
            // and the like keep being expanded.
            basis.type = basis.type == REG_SZ ? REG_SZ : REG_EXPAND_SZ;
            basis.text = change.updated;
            if (!whatIf) {
                registry.WriteWideString(kPathValue, basis.text, basis.type);
                platform::AnnounceEnvironmentChange();
            }
        }
        value = basis;
        WriteLine(change.line);
        return change.done;
    }
    WriteLine(failed);
    return false;
}

// Planting a program or DLL in a directory on the machine Path runs it in
// services and in every other user's session: each of its files may be run.
void WarnIfOthersMayWrite(const std::string& directory)
{
    const WriteVerdict verdict = JudgeLocation(platform::AnsiToWide(directory), LocationKind::ReadFolder);
    if (!verdict.safe) WriteLine(UnsafeLocationLine("警告: 普通用户可写，放在系统PATH中存在提权风险: ", verdict));
}

}  // namespace

TSystemPath::TSystemPath(bool whatIf) noexcept : whatIf_(whatIf) {}

bool TSystemPath::Add(const std::string& directory)
{
    const std::wstring entry = platform::AnsiToWide(directory);
    const bool added = Step(value_, whatIf_, "PATH 被其他程序反复修改，未添加: " + directory,
                            [&](const std::wstring& path) {
                                if (PathHasEntry(path, entry))
                                    return Change{false, {}, "新路径已经存在于PATH中", true};
                                std::wstring updated = AppendPathEntry(path, entry);
                                if (updated.size() > kMaxEnvironmentValue)
                                    return Change{false, {}, "PATH 过长，未添加: " + directory, false};
                                return Change{true, std::move(updated), "新路径已成功添加到PATH中", true};
                            });
    if (added) WarnIfOthersMayWrite(directory);
    return added;
}

bool TSystemPath::Remove(const std::string& directory)
{
    const std::wstring entry = platform::AnsiToWide(directory);
    return Step(value_, whatIf_, "PATH 被其他程序反复修改，未移除: " + directory, [&](const std::wstring& path) {
        if (!PathHasEntry(path, entry)) return Change{false, {}, "PATH 中没有此目录: " + directory, true};
        return Change{true, RemovePathEntry(path, entry), "已从PATH中移除: " + directory, true};
    });
}

void TSystemPath::WarnAboutEarlierPython(const std::string& directory)
{
    // The value the steps left, as the run wrote it or would write it; read
    // only when no step came to a value.
    std::wstring path;
    if (value_)
        path = value_->text;
    else if (!ReadMachinePath(path))
        return;
    const std::wstring installation = platform::AnsiToWide(directory);
    for (const std::wstring& entry : EntriesBefore(path, installation)) {
        const std::wstring expanded = platform::ExpandEnvironment(entry);
        // The same directory written another way (%SystemDrive%\...) is
        // the installation itself.
        if (PathHasEntry(expanded, installation)) return;
        if (platform::IsFile(expanded + L"\\python.exe")) {
            WriteLine("注意: PATH 中排在前面的目录也有 python.exe，新的命令行会先找到它: " +
                      platform::WideToAnsi(entry));
            return;
        }
    }
}

bool SystemPathHasEntry(const std::string& directory)
{
    std::wstring path;
    return ReadMachinePath(path) && PathHasEntry(path, platform::AnsiToWide(directory));
}
