#include "registration/system_path.h"

#include "platform/ansi_text.h"
#include "platform/broadcast.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "registration/directory_access.h"
#include "registration/path_entries.h"

using platform::WriteLine;

namespace {

constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr char kPathValue[] = "Path";

// Opens the machine environment for reading and writing, or says that it
// cannot.
bool OpenEnvironment(platform::TRegistry& registry)
{
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(kEnvironmentKey, true)) return true;
    WriteLine("无法打开系统环境变量，PATH 未修改（需要管理员权限）");
    return false;
}

// REG_EXPAND_SZ unless it was plain REG_SZ, so that %SystemRoot% and the
// like keep being expanded.
void WritePath(const platform::TRegistry& registry, const platform::WideStringValue& old, const std::wstring& updated)
{
    registry.WriteWideString(kPathValue, updated, old.type == REG_SZ ? REG_SZ : REG_EXPAND_SZ);
    platform::AnnounceEnvironmentChange();
}

// Planting a program or DLL in a directory on the machine Path runs it in
// services and in every other user's session.
void WarnIfOrdinaryUsersCanWrite(const std::string& directory)
{
    if (OrdinaryUsersCanWrite(directory))
        WriteLine("警告: 此目录允许普通用户写入，放在系统PATH中存在提权风险: " + directory);
}

}  // namespace

bool AddToSystemPath(const std::string& directory, bool whatIf)
{
    platform::TRegistry registry(KEY_READ | KEY_WRITE);
    if (!OpenEnvironment(registry)) return false;

    // UTF-16 from read to write: an ANSI round trip would damage entries
    // with characters outside the code page.
    const platform::WideStringValue path = registry.ReadWideString(kPathValue);
    const std::wstring entry = platform::AnsiToWide(directory);
    if (PathHasEntry(path.text, entry)) {
        WriteLine("新路径已经存在于PATH中");
        WarnIfOrdinaryUsersCanWrite(directory);
        return true;
    }

    const std::wstring updated = AppendPathEntry(path.text, entry);
    if (updated.size() > kMaxEnvironmentValue) {
        WriteLine("PATH 过长，未添加: " + directory);
        return false;
    }
    if (!whatIf) WritePath(registry, path, updated);
    WriteLine("新路径已成功添加到PATH中");
    WarnIfOrdinaryUsersCanWrite(directory);
    return true;
}

bool RemoveFromSystemPath(const std::string& directory, bool whatIf)
{
    platform::TRegistry registry(KEY_READ | KEY_WRITE);
    if (!OpenEnvironment(registry)) return false;

    const platform::WideStringValue path = registry.ReadWideString(kPathValue);
    const std::wstring entry = platform::AnsiToWide(directory);
    if (!PathHasEntry(path.text, entry)) {
        WriteLine("PATH 中没有此目录: " + directory);
        return true;
    }
    if (!whatIf) WritePath(registry, path, RemovePathEntry(path.text, entry));
    WriteLine("已从PATH中移除: " + directory);
    return true;
}

void WarnAboutEarlierPython(const std::string& directory)
{
    platform::TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kEnvironmentKey, false)) return;
    const std::wstring installation = platform::AnsiToWide(directory);
    for (const std::wstring& entry : EntriesBefore(registry.ReadWideString(kPathValue).text, installation)) {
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
    platform::TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kEnvironmentKey, false)) return false;
    return PathHasEntry(registry.ReadWideString(kPathValue).text, platform::AnsiToWide(directory));
}
