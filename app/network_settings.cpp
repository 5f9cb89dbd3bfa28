#include "app/network_settings.h"

#include "app/refusals.h"
#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/text_file.h"
#include "platform/winhttp_proxy.h"
#include "registration/who_may_write.h"

#include <windows.h>

#include <cstring>

namespace {

// A CA bundle (certifi's is about 300 KB) has its first block well within this.
constexpr size_t kCertificatesRead = 1024 * 1024;

// The text as the rules below read it: a character beyond ASCII becomes
// DEL, which none of them lets through.
std::string AsciiOrMarked(const std::wstring& text)
{
    std::string ascii;
    for (const wchar_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : '\x7F';
    return ascii;
}

// The number that the decimal digits from `first` to `last` write, leading
// zeros dropped; -1 when there are none, another character is among them,
// or the number passes `high`.
long Decimal(const char* first, const char* last, long high)
{
    long value = first == last ? -1 : 0;
    for (; first != last && value >= 0; ++first)
        value = *first < '0' || *first > '9' || value * 10 + (*first - '0') > high ? -1 : value * 10 + (*first - '0');
    return value;
}

// A host name (labels of letters, digits and inner hyphens joined by dots)
// or, when it holds only digits and dots, an IPv4 address: four numbers
// 0 to 255 without leading zeros.
bool IsHost(const char* first, const char* last)
{
    const bool address = first != last && std::strspn(first, "0123456789.") >= size_t(last - first);
    int labels = 0;
    for (const char* label = first; label <= last; ++labels) {
        const char* end = label;
        while (end != last && *end != '.') ++end;
        const size_t length = end - label;
        if (length == 0 || length > 63 || label[0] == '-' || end[-1] == '-') return false;
        if (address && ((length > 1 && label[0] == '0') || Decimal(label, end, 255) < 0)) return false;
        for (const char* c = label; c != end; ++c)
            if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-", *c)) return false;
        label = end + 1;
    }
    return !address || labels == 4;
}

// Why `url` (ASCII) is not a proxy address pip can take; nullptr when it
// is one. `proxy` gets pip's form of it: the scheme in lower case.
const char* ProxyRefusal(const std::string& url, std::string& proxy)
{
    if (url.empty()) return "地址为空";
    const char* text = url.c_str();
    const size_t scheme = _strnicmp(text, "http://", 7) == 0 ? 7 : _strnicmp(text, "https://", 8) == 0 ? 8 : 0;
    if (!scheme) return "须以 http:// 或 https:// 开头";
    const char* host = text + scheme;
    const char* hostEnd = host + std::strcspn(host, ":/?#");
    if (!IsHost(host, hostEnd)) return "主机名无效，须为主机名或 IPv4 地址";
    if (*hostEnd != ':') return "缺少端口";
    const char* portEnd = hostEnd + 1 + std::strcspn(hostEnd + 1, "/?#");
    if (Decimal(hostEnd + 1, portEnd, 65535) < 1) return "端口须为 1 到 65535 之间的整数";
    if (*portEnd) return "端口后不能有路径或其他内容";
    proxy = (scheme == 7 ? "http://" : "https://") + url.substr(scheme);
    return nullptr;
}

// The line that refuses the proxy `url` (ASCII, shown as `shown`), or "";
// `proxy` gets pip's form of it. One with an "@" anywhere is refused
// without being shown: what stands before it is a user name or password,
// which pip's configuration would keep in the clear.
std::string ProxyRefusalLine(const std::string& url, const std::wstring& shown, std::string& proxy)
{
    if (url.find('@') != std::string::npos) return "/proxy 不能包含用户名或密码";
    const char* reason = ProxyRefusal(url, proxy);
    return reason ? RefusalLine("/proxy 的代理地址无效: ", shown, reason) : std::string();
}

// The server ("host:port") that a WinHTTP proxy list (ASCII) sends https
// through: its https= entry, else an entry for every scheme, else its
// http= entry, without a scheme:// before it; "" when it has none of them.
std::string WinHttpServerForHttps(const std::string& list)
{
    // In the order they are chosen.
    std::string servers[3];
    for (const char* entry = list.c_str(); *entry;) {
        const size_t length = std::strcspn(entry, "; \t\r\n");
        const char* equals = static_cast<const char*>(std::memchr(entry, '=', length));
        const int slot = !equals                              ? 1
                         : _strnicmp(entry, "https=", 6) == 0 ? 0
                         : _strnicmp(entry, "http=", 5) == 0  ? 2
                                                              : -1;
        const char* server = equals ? equals + 1 : entry;
        if (slot >= 0 && servers[slot].empty()) servers[slot].assign(server, entry + length);
        entry += length + (entry[length] ? 1 : 0);
    }
    for (const std::string& server : servers) {
        if (server.empty()) continue;
        const size_t scheme = server.find("://");
        return scheme == std::string::npos ? server : server.substr(scheme + 3);
    }
    return {};
}

// The seconds of /timeout as pip's configuration gets them (leading zeros
// dropped), or "" when `value` is not decimal digits meaning 1 to 600.
std::string TimeoutSeconds(const std::wstring& value)
{
    const std::string digits = AsciiOrMarked(value);
    const long seconds = Decimal(digits.data(), digits.data() + digits.size(), 600);
    return seconds < 1 ? std::string() : std::to_string(seconds);
}

}  // namespace

std::string CertRefusal(const std::wstring& absolute)
{
    if (std::string reason = QuotedPathRefusal(absolute); !reason.empty()) return reason;
    std::string bytes;
    try {
        bytes = platform::ReadFileStart(absolute, kCertificatesRead);
    } catch (const platform::EInOutError& failure) {
        return platform::SystemMessage(failure.ErrorCode());
    }
    const size_t begin = bytes.find("-----BEGIN CERTIFICATE-----");
    if (begin == std::string::npos || bytes.find("-----END CERTIFICATE-----", begin) == std::string::npos)
        return "没有 -----BEGIN CERTIFICATE----- 块，须为 PEM（Base64）格式";
    return {};
}

std::string ChooseNetworkSettings(const CommandLine& line, PackageSource& source, std::string& notice)
{
    if (line.cert) {
        // The batch runs in another directory than ours.
        const std::wstring absolute = platform::FullPathName(*line.cert);
        const std::string reason = CertRefusal(absolute);
        if (!reason.empty()) return RefusalLine("/cert 的证书文件无效: ", *line.cert, reason);
        // Whoever can replace it can read and change everything pip downloads.
        const WriteVerdict verdict = JudgeLocation(absolute, LocationKind::File);
        if (!verdict.safe) return UnsafeLocationLine("/cert 的证书文件所在位置普通用户可写: ", verdict);
        source.cert = absolute;
    }
    if (line.proxy) {
        const bool winhttp = CompareStringOrdinal(line.proxy->c_str(), -1, L"winhttp", -1, TRUE) == CSTR_EQUAL;
        std::string url = AsciiOrMarked(*line.proxy);
        if (winhttp) {
            const std::optional<std::wstring> list = platform::WinHttpProxyList();
            const std::string server = list ? WinHttpServerForHttps(AsciiOrMarked(*list)) : std::string();
            if (server.empty()) return "未设置 WinHTTP 代理";
            url = "http://" + server;
        }
        const std::string refusal = ProxyRefusalLine(url, winhttp ? platform::AnsiToWide(url) : *line.proxy, source.proxy);
        if (!refusal.empty()) return refusal;
        if (winhttp) notice = "使用 WinHTTP 代理: " + source.proxy.substr(7);
    }
    if (line.timeout) {
        source.timeout = TimeoutSeconds(*line.timeout);
        if (source.timeout.empty())
            return RefusalLine("/timeout 的值无效: ", *line.timeout, "应为 1 到 600 之间的整数");
    }
    return {};
}
