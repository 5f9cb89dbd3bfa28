#include "app/package_source.h"

#include "app/network_settings.h"
#include "packages/requirements.h"
#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/text_file.h"

#include <windows.h>

#include <algorithm>

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix)
{
    const int length = static_cast<int>(prefix.size());
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), length, prefix.c_str(), length, TRUE) == CSTR_EQUAL;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the requirements of `file` into the choice, whose folder is set;
// returns why they cannot be used, or "".
std::string ReadRequirementsInto(const std::wstring& file, PackageSourceChoice& choice)
{
    std::string bytes;
    try {
        // One more than is accepted, so that a larger file is seen as one.
        bytes = platform::ReadFileStart(file, kLargestRequirementsFile + 1);
    } catch (const platform::EInOutError& failure) {
        return platform::SystemMessage(failure.ErrorCode());
    }
    RequirementsList list = ParseRequirements(bytes);
    if (!list.refusal.empty()) return list.refusal;
    choice.source.requirements = std::move(list.written);
    choice.packages = std::move(list.requirements);
    if (platform::AnsiToWide(RequirementsInstallLine(choice.source)).size() > kLongestBatchLine) return "清单过长";
    return {};
}

// The requirements of the file that `line` names, when it names one, into
// the choice, or the line that refuses the file.
void ChooseRequirementsInto(const CommandLine& line, PackageSourceChoice& choice)
{
    if (!line.requirements) return;
    const std::string reason = ReadRequirementsInto(*line.requirements, choice);
    if (!reason.empty()) choice.refusal = RefusalLine("软件包清单无效: ", *line.requirements, reason);
}

}  // namespace

std::string IndexUrlRefusal(const std::wstring& url)
{
    const char kNotHttps[] = "须以 https:// 和主机名开头";
    if (url.empty()) return "地址为空";
    if (StartsWithIgnoringCase(url, L"http://")) return "http:// 不加密，软件包可被途中篡改并以管理员身份运行";
    const std::wstring scheme = L"https://";
    if (!StartsWithIgnoringCase(url, scheme)) return kNotHttps;
    const size_t pathStart = std::min(url.find(L'/', scheme.size()), url.size());
    const std::wstring authority = url.substr(scheme.size(), pathStart - scheme.size());
    // Whatever the address holds is kept in the clear: in pip's
    // configuration, the batch file and the log. Judged before the host, so
    // that a password is never refused as a missing host.
    if (authority.find(L'@') != std::wstring::npos) return "不能含用户名或密码，它们会以明文保存";
    if (authority.empty() || authority[0] == L':') return kNotHttps;
    if (url.find_first_of(L" \t&|<>^%\"!()\\") != std::wstring::npos) return "含有空格或 cmd 会特殊处理的字符";
    for (const wchar_t c : url)
        if (c < L' ' || c > L'~') return "只能含可打印的 ASCII 字符，国际化域名请写成 xn-- 形式";
    const std::wstring path = url.substr(pathStart);
    for (const wchar_t* ending : {L"/simple", L"/simple/", L"/+simple", L"/+simple/"})
        if (EndsWith(path, ending)) return "";
    return "路径的最后一段须为 simple 或 +simple";
}

std::string RefusalLine(const char* what, const std::wstring& value, const std::string& reason)
{
    return what + platform::WideToAnsi(value) + "（" + reason + "）";
}

std::string QuotedPathRefusal(const std::wstring& absolute)
{
    // cmd expands % (and ! with delayed expansion) even inside quotes, and a
    // quote or a control character would end the argument or the line.
    for (const wchar_t c : absolute)
        if (c == L'"' || c == L'%' || c == L'!' || c < L' ' || c == 0x7F) return "含有引号、%、! 或控制字符";
    // The batch file is written in the ANSI code page; cmd reads it in the
    // code page of the console it runs in, which for a console of its own
    // starts as the OEM code page.
    const unsigned ansiCodePage = GetACP();
    const unsigned batchCodePage = GetOEMCP();
    if (platform::AnsiToWide(platform::WideToAnsi(absolute)) != absolute)
        return "含有 ANSI 代码页 " + std::to_string(ansiCodePage) + " 中没有的字符";
    const bool ascii = std::all_of(absolute.begin(), absolute.end(), [](wchar_t c) { return c < 0x80; });
    if (!ascii && batchCodePage != ansiCodePage)
        return "含有非 ASCII 字符，而 cmd 读批处理的代码页 " + std::to_string(batchCodePage) + " 与 ANSI 代码页 " +
               std::to_string(ansiCodePage) + " 不同";
    return {};
}

std::string FindLinksRefusal(const std::wstring& absolute)
{
    if (std::string reason = QuotedPathRefusal(absolute); !reason.empty()) return reason;
    if (platform::IsDirectory(absolute)) return "";
    return platform::IsFile(absolute) ? "不是目录" : "不存在或无法访问";
}

PackageSourceChoice ChoosePackageSource(const CommandLine& line)
{
    PackageSourceChoice choice;
    choice.source.allUsers = line.allUsers;
    if (line.indexUrl) {
        const std::string shown = platform::WideToAnsi(*line.indexUrl);
        const std::string reason = IndexUrlRefusal(*line.indexUrl);
        if (!reason.empty()) {
            choice.refusal = RefusalLine("镜像地址无效: ", *line.indexUrl, reason);
            return choice;
        }
        choice.source.indexUrl = shown;
    }
    if (line.findLinks) {
        // The batch runs in another directory than ours.
        const std::wstring absolute = platform::FullPathName(*line.findLinks);
        const std::string reason = FindLinksRefusal(absolute);
        if (!reason.empty()) {
            choice.refusal = RefusalLine("软件包目录无效: ", *line.findLinks, reason);
            return choice;
        }
        choice.source.findLinks = absolute;
    }
    ChooseRequirementsInto(line, choice);
    if (choice.refusal.empty()) choice.refusal = ChooseNetworkSettings(line, choice.source, choice.notice);
    return choice;
}

PackageSourceChoice ChooseRequirementsToCheck(const CommandLine& line)
{
    PackageSourceChoice choice;
    ChooseRequirementsInto(line, choice);
    return choice;
}
