// The machine's WinHTTP proxy, as `netsh winhttp set proxy` sets it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The proxy server list of the machine-wide WinHTTP setting
// ("proxy:3128", "http=a:1;https=b:2"); std::nullopt when none is set.
// Raises Exception when WinHTTP cannot be loaded or asked.
std::optional<std::wstring> WinHttpProxyList();

}  // namespace platform
