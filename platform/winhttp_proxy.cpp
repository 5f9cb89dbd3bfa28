#include "platform/winhttp_proxy.h"

#include "platform/errors.h"
#include "platform/library_search.h"

#include <windows.h>
#include <winhttp.h>

namespace platform {

namespace {

// The strings WinHTTP hands back are the caller's to free.
struct GlobalStrings {
    WINHTTP_PROXY_INFO info = {};
    ~GlobalStrings()
    {
        if (info.lpszProxy) GlobalFree(info.lpszProxy);
        if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    }
};

}  // namespace

std::optional<std::wstring> WinHttpProxyList()
{
    // Loaded only when asked for, from the system directory: imported, it
    // would be looked for in the program's folder before main runs.
    const UniqueModule winhttp = LoadSystemLibrary(L"winhttp.dll");
    const auto getDefault = SystemProcedure<BOOL(WINAPI*)(WINHTTP_PROXY_INFO*)>(
        winhttp, "WinHttpGetDefaultProxyConfiguration");
    GlobalStrings result;
    if (!getDefault(&result.info)) RaiseLastError("WinHttpGetDefaultProxyConfiguration");
    if (result.info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !result.info.lpszProxy) return std::nullopt;
    return std::wstring(result.info.lpszProxy);
}

}  // namespace platform
