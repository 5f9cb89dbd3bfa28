#include "packages/requirements.h"

#include "packages/ascii_text.h"
#include "packages/package_name.h"
#include "packages/version.h"
#include "platform/ansi_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char kMalformed[] = "格式无效，应为 项目名[附加功能] 版本条件, 版本条件";

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool IsOperatorCharacter(char c)
{
    return c == '=' || c == '<' || c == '>' || c == '~';
}

bool IsVersionCharacter(char c)
{
    return !IsBlank(c) && c != ',';
}

// The line without its comment: from a "#" at its start or after a blank.
std::string_view WithoutComment(std::string_view line)
{
    for (size_t at = 0; at < line.size(); ++at)
        if (line[at] == '#' && (at == 0 || IsBlank(line[at - 1]))) return std::string_view(line.data(), at);
    return line;
}

// Reads a requirement left to right; each call moves past what it read.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }

    // True, and moves past it, when `c` comes next.
    bool Take(char c)
    {
        if (AtEnd() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // The characters that `belongs` accepts, from here on; blanks after them skipped.
    std::string_view TakeWhile(bool (*belongs)(char))
    {
        const size_t start = at_;
        while (!AtEnd() && belongs(text_[at_])) ++at_;
        const std::string_view taken = text_.substr(start, at_ - start);
        while (!AtEnd() && IsBlank(text_[at_])) ++at_;
        return taken;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// Why `version` cannot follow the operator that begins with `op`, with
// what to show after that reason; nullptr when it can. pip refuses the
// same: a wildcard only after release numbers and only for "==", a local
// label only for "==", "~=" with at least two release numbers.
const char* VersionFault(char op, std::string_view version, std::string_view& shown)
{
    if (version.empty()) return kMalformed;
    const bool wildcard = op == '=' && version.size() > 2 && version[version.size() - 2] == '.' && version.back() == '*';
    const std::optional<Version> parsed =
        ParseVersion(wildcard ? std::string_view(version.data(), version.size() - 2) : version);
    if (!parsed || (wildcard && (!parsed->pre.empty() || parsed->post || parsed->dev || !parsed->local.empty()))) {
        shown = version;
        return "版本号无效: ";
    }
    if (op != '=' && !parsed->local.empty()) return "只有 == 的版本号可以带 + 本地标签";
    if (op == '~' && parsed->release.size() < 2) return "~= 的版本号至少要有两段";
    return nullptr;
}

// Why `text` (a line without its comment and outer blanks) is no
// requirement, and what to show after that reason; nullptr when it is one,
// read into `requirement`.
const char* LineFault(std::string_view text, Requirement& requirement, std::string_view& shown)
{
    // The forms pip's files allow and this tool does not, each with its own
    // reason: options and references would go around the package source
    // the command line chose, markers and exclusions cannot be checked.
    if (text.back() == '\\') return "不能用 \\ 续行";
    const char* form = nullptr;
    for (size_t i = 0; i < text.size() && !form; ++i) {
        const char c = text[i];
        const char after = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '-' && (i == 0 || IsBlank(text[i - 1]))) form = "不能使用 pip 的选项（软件包来源由命令行决定）";
        if (c == '@' || c == ':' || c == '/' || c == '\\') form = "不能使用网址、路径或直接引用";
        if (c == ';') form = "不能使用环境标记（;）";
        if ((c == '!' || c == '=') && after == '=' && (c == '!' || (i + 2 < text.size() && text[i + 2] == '=')))
            form = "不支持 != 和 === 条件";
    }
    if (form) return form;
    // cmd reads %, !, ^, &, | and " inside a batch line as more than text.
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return "含有非 ASCII 字符";
        if ((c < 0x20 && c != '\t') || c == 0x7F) return "含有控制字符";
        if (!IsNameCharacter(c) && !std::strchr(" \t[],=<>~*+", c)) {
            shown = std::string_view(&text[i], 1);
            return "含有不允许的字符 ";
        }
    }

    Reader reader(text);
    requirement.name = std::string(reader.TakeWhile(IsNameCharacter));
    if (!IsProjectName(requirement.name)) return "项目名无效";
    if (reader.Take('[')) {
        reader.TakeWhile(IsBlank);
        if (!reader.Take(']')) {
            do {
                reader.TakeWhile(IsBlank);
                const std::string_view extra = reader.TakeWhile(IsNameCharacter);
                if (!IsProjectName(extra)) return "附加功能名无效";
                requirement.extras.emplace_back(extra);
            } while (reader.Take(','));
            if (!reader.Take(']')) return kMalformed;
        }
        reader.TakeWhile(IsBlank);
    }
    if (reader.AtEnd()) return nullptr;
    bool exact = false;
    do {
        reader.TakeWhile(IsBlank);
        // Of the operator characters, "<" and ">" stand alone; "=", "<", ">"
        // and "~" are followed by "=".
        const std::string_view op = reader.TakeWhile(IsOperatorCharacter);
        if (op.size() == 1 ? op[0] != '<' && op[0] != '>' : op.size() != 2 || op[1] != '=') return kMalformed;
        const std::string_view version = reader.TakeWhile(IsVersionCharacter);
        if (const char* fault = VersionFault(op[0], version, shown)) return fault;
        if (op[0] == '=') {
            // Two pins are either the same or a contradiction; one says it.
            if (exact) return "只能有一个 == 条件";
            exact = true;
        }
        requirement.clauses.push_back({std::string(op), std::string(version)});
    } while (reader.Take(','));
    return reader.AtEnd() ? nullptr : kMalformed;
}

}  // namespace

RequirementsList ParseRequirements(std::string_view bytes)
{
    RequirementsList list;
    if (bytes.size() > kLargestRequirementsFile) {
        list.refusal = "大于 64 KiB";
        return list;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    if (!platform::IsUtf8(std::string(bytes))) {
        list.refusal = "不是 UTF-8 文本";
        return list;
    }
    for (size_t number = 1; !bytes.empty(); ++number) {
        size_t length = 0;
        while (length < bytes.size() && bytes[length] != '\n') ++length;
        std::string_view line(bytes.data(), length);
        bytes.remove_prefix(std::min(bytes.size(), length + 1));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view text = WithoutBlanks(WithoutComment(line));
        if (text.empty()) continue;
        Requirement requirement;
        std::string_view shown;
        const char* fault = LineFault(text, requirement, shown);
        // pip would take two lines of one project as one requirement.
        for (const Requirement& earlier : list.requirements)
            if (!fault && CanonicalName(earlier.name) == CanonicalName(requirement.name)) {
                fault = "与前面的项目重复: ";
                shown = earlier.name;
            }
        if (fault) {
            list.refusal = "第 " + std::to_string(number) + " 行: " + fault + std::string(shown);
            return list;
        }
        const std::string written(text);
        list.written.push_back(written);
        list.requirements.push_back(std::move(requirement));
    }
    if (list.requirements.empty()) list.refusal = "没有任何软件包";
    return list;
}
