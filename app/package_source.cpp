#include "app/package_source.h"

#include "app/network_settings.h"
#include "app/refusals.h"
#include "packages/requirements.h"
#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/sha256.h"
#include "platform/text_file.h"
#include "registration/who_may_write.h"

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

// The drive ("D:") or share ("\\server\share") of the full path `full`.
std::wstring RootOf(const std::wstring& full)
{
    if (full.size() > 1 && full[1] == L':') return full.substr(0, 2);
    const size_t server = full.find_first_of(L"\\/", 2);
    return full.substr(0, std::min(full.find_first_of(L"\\/", server == std::wstring::npos ? server : server + 1),
                                   full.size()));
}

// The file that `written` names in a line of `including`, whose full path
// is `full`: as pip joins them, a name with a drive or share of its own as
// written, a rooted one on the including file's drive or share, any other
// relative to the including file's folder.
std::wstring IncludedPath(const std::wstring& including, const std::wstring& full, const std::string& written)
{
    const std::wstring name = platform::AnsiToWide(written);
    if ((name.size() > 1 && name[1] == L':') || name.compare(0, 2, L"//") == 0) return name;
    if (name[0] == L'/') return RootOf(full) + name;
    const size_t separator = including.find_last_of(L"\\/");
    if (separator != std::wstring::npos) return including.substr(0, separator + 1) + name;
    return including.size() > 1 && including[1] == L':' ? including.substr(0, 2) + name : name;
}

constexpr char kUnsafeList[] = "软件包清单所在位置普通用户可写，请用 /requirements-sha256 指定校验值: ";

// The files of a requirements list flattened in place: every line of each
// file read once, each include read where its line stands.
class TRequirementsReading {
public:
    std::vector<RequirementsLine> lines;  // the requirements, includes left out
    std::wstring refusedFile;             // the file whose fault ended the reading; "" for the whole list
    std::string refusal;                  // that fault; "" when none
    bool judged = false;                  // each file's location is judged by the rule of who may write
    std::string unsafe;                   // the line that refuses one of them; "" when none

    // Reads `file`, whose full path is `full` and whose bytes are `bytes`,
    // and what it includes; false when a fault ends the reading.
    bool Read(const std::wstring& file, const std::wstring& full, const std::string& bytes)
    {
        RequirementsFileLines parsed = ParseRequirementsFile(bytes);
        if (!parsed.refusal.empty()) return Refuse(file, parsed.refusal);
        // Whoever may change a file of the list chooses what pip installs.
        if (judged) {
            const WriteVerdict verdict = JudgeLocation(full, LocationKind::File);
            if (!verdict.safe) {
                unsafe = UnsafeLocationLine(kUnsafeList, verdict);
                return false;
            }
        }
        open_.push_back(read_.size());
        read_.push_back(full);
        for (RequirementsLine& line : parsed.lines) {
            if (line.include.empty()) {
                listBytes_ += line.text.size() + 2;
                if (listBytes_ > kLargestRequirementsList) return Refuse({}, "展开后大于 1 MiB");
                lines.push_back(std::move(line));
                continue;
            }
            const std::wstring included = IncludedPath(file, full, line.include);
            const std::wstring includedFull = platform::FullPathName(included);
            size_t earlier = 0;
            while (earlier < read_.size() &&
                   CompareStringOrdinal(read_[earlier].c_str(), -1, includedFull.c_str(), -1, TRUE) != CSTR_EQUAL)
                ++earlier;
            const char* fault = nullptr;
            std::string why;
            std::string includedBytes;
            if (earlier < read_.size())
                fault = std::count(open_.begin(), open_.end(), earlier) ? "循环包含: " : "重复包含: ";
            else if (open_.size() > kDeepestInclude)
                fault = "包含超过 10 层: ";
            else
                try {
                    includedBytes = platform::ReadFileStart(included, kLargestRequirementsFile + 1);
                } catch (const platform::EInOutError& failure) {
                    fault = "无法读取 ";
                    why = ": " + platform::SystemMessage(failure.ErrorCode());
                }
            if (fault) return Refuse(file, LineFault(line.number, fault + line.include + why));
            if (!Read(included, includedFull, includedBytes)) return false;
        }
        open_.pop_back();
        return true;
    }

private:
    bool Refuse(const std::wstring& file, const std::string& reason)
    {
        refusedFile = file;
        refusal = reason;
        return false;
    }

    std::vector<std::wstring> read_;  // full paths of every file read, in their order
    std::vector<size_t> open_;        // those being read, the outermost first
    size_t listBytes_ = 0;            // of the copy pip reads
};

// The requirements of the file `line` names, when it names one, into the
// choice, or the line that refuses the file: the first file named as the
// command line gives it, an included one as its including line gives it,
// relative to that file's folder. `judged`: each file must also be safe
// by the rule of who may write.
void ChooseRequirementsInto(const CommandLine& line, PackageSourceChoice& choice, bool judged)
{
    if (!line.requirements) return;
    TRequirementsReading reading;
    reading.judged = judged;
    try {
        // One more than is accepted, so that a larger file is seen as one.
        const std::string bytes = platform::ReadFileStart(*line.requirements, kLargestRequirementsFile + 1);
        if (reading.Read(*line.requirements, platform::FullPathName(*line.requirements), bytes) &&
            reading.lines.empty())
            reading.refusal = "没有任何软件包";
    } catch (const platform::EInOutError& failure) {
        reading.refusal = platform::SystemMessage(failure.ErrorCode());
    }
    if (!reading.unsafe.empty()) {
        choice.refusal = reading.unsafe;
        return;
    }
    if (!reading.refusal.empty()) {
        const std::wstring& file = reading.refusedFile.empty() ? *line.requirements : reading.refusedFile;
        choice.refusal = RefusalLine("软件包清单无效: ", file, reading.refusal);
        return;
    }
    for (const RequirementsLine& each : reading.lines) choice.source.requirements.push_back(each.text);
    choice.requirements = std::move(reading.lines);
    choice.requirementsSha256 = platform::Sha256Hex(RequirementsCopy(choice.source));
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
        // pip installs whatever wheel it finds there.
        const WriteVerdict verdict = JudgeLocation(absolute, LocationKind::ReadFolder);
        if (!verdict.safe) {
            choice.refusal = UnsafeLocationLine("软件包目录普通用户可写: ", verdict);
            return choice;
        }
        choice.source.findLinks = absolute;
    }
    // With a pin, the bytes pip reads are known whoever could write the files.
    ChooseRequirementsInto(line, choice, !line.requirementsSha256);
    if (choice.refusal.empty() && line.requirementsSha256 && choice.requirementsSha256 != *line.requirementsSha256)
        choice.refusal = "软件包清单的 SHA-256 不符: " + platform::WideToAnsi(*line.requirements);
    if (choice.refusal.empty()) choice.refusal = ChooseNetworkSettings(line, choice.source, choice.notice);
    return choice;
}

PackageSourceChoice ChooseRequirementsToCheck(const CommandLine& line)
{
    PackageSourceChoice choice;
    ChooseRequirementsInto(line, choice, false);
    return choice;
}
