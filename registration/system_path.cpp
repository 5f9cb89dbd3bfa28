#include "registration/system_path.h"

#include "platform/ansi_text.h"
#include "platform/broadcast.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "registration/path_entries.h"

using platform::WriteLine;

namespace {

constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr char kPathValue[] = "Path";

}  // namespace

bool AddToSystemPath(const std::string& directory)
{
    platform::TRegistry registry(KEY_READ | KEY_WRITE);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kEnvironmentKey, true)) {
        WriteLine("无法打开系统环境变量，PATH 未修改（需要管理员权限）");
        return false;
    }

    // UTF-16 from read to write: an ANSI round trip would damage entries
    // with characters outside the code page.
    const platform::WideStringValue path = registry.ReadWideString(kPathValue);
    const std::wstring entry = platform::AnsiToWide(directory);
    if (PathHasEntry(path.text, entry)) {
        WriteLine("新路径已经存在于PATH中");
        return true;
    }

    const std::wstring updated = AppendPathEntry(path.text, entry);
    if (updated.size() > kMaxEnvironmentValue) {
        WriteLine("PATH 过长，未添加: " + directory);
        return false;
    }
    // REG_EXPAND_SZ unless it was plain REG_SZ, so that %SystemRoot% and the
    // like keep being expanded.
    registry.WriteWideString(kPathValue, updated, path.type == REG_SZ ? REG_SZ : REG_EXPAND_SZ);
    platform::AnnounceEnvironmentChange();
    WriteLine("新路径已成功添加到PATH中");
    return true;
}
