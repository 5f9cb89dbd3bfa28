#include "packages/requirements.h"

#include "packages/ascii_text.h"
#include "packages/marker.h"
#include "packages/package_name.h"
#include "packages/version.h"
#include "platform/ansi_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char kMalformed[] = "格式无效，应为 项目名[附加功能] 版本条件, 版本条件";
constexpr char kOption[] = "不能使用 pip 的选项（软件包来源由命令行决定）";
constexpr char kAddress[] = "不能使用网址、路径或直接引用";
constexpr char kCharacter[] = "含有不允许的字符 ";
constexpr char kContinued[] = "不能用 \\ 续行";
constexpr std::string_view kOperators[] = {"==", "!=", "<=", ">=", "<", ">", "~=", "==="};

bool IsOperatorCharacter(char c)
{
    return c == '=' || c == '<' || c == '>' || c == '~' || c == '!';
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

// True when pip would take `name` for an archive's path relative to its
// working directory rather than for a project's name.
bool LooksLikeArchive(std::string_view name)
{
    static const char* const kArchives[] = {".whl", ".zip", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz",
                                            ".tar.xz", ".txz", ".tlz", ".tar.lz", ".tar.lzma"};
    for (const char* suffix : kArchives) {
        const size_t length = std::strlen(suffix);
        if (name.size() > length && SameLettersAside(name.substr(name.size() - length), suffix)) return true;
    }
    return false;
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

    // What is left to read.
    std::string_view Rest() const { return text_.substr(at_); }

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

// Why `version` cannot follow `op`, with what to show after that reason;
// nullptr when it can. pip refuses the same: a wildcard only after release
// numbers and only for "==" and "!=", a local label only for those two,
// "~=" with at least two release numbers; "===" compares any text.
const char* VersionFault(std::string_view op, std::string_view version, std::string_view& shown)
{
    if (version.empty()) return kMalformed;
    if (op == "===") return nullptr;
    const bool equality = op == "==" || op == "!=";
    const bool wildcard = equality && version.size() > 2 && version.substr(version.size() - 2) == ".*";
    const std::optional<Version> parsed = ParseVersion(version.substr(0, version.size() - (wildcard ? 2 : 0)));
    if (!parsed || (wildcard && (!parsed->pre.empty() || parsed->post || parsed->dev || !parsed->local.empty()))) {
        shown = version;
        return "版本号无效: ";
    }
    if (!equality && !parsed->local.empty()) return "只有 == 和 != 的版本号可以带 + 本地标签";
    if (op == "~=" && parsed->release.size() < 2) return "~= 的版本号至少要有两段";
    return nullptr;
}

// Why `text` names no file to include; nullptr when it does, read into
// `include`. pip reads "-r FILE",
// "--requirement FILE" and "--requirement=FILE".
const char* IncludeFault(std::string_view text, std::string& include)
{
    const size_t length = text.substr(0, 13) == "--requirement" ? 13 : text.substr(0, 2) == "-r" ? 2 : 0;
    if (length == 0 || (text.size() > length && !IsBlank(text[length]) && (length == 2 || text[length] != '=')))
        return kOption;
    include = std::string(WithoutBlanks(text.substr(std::min(length + 1, text.size()))));
    if (include.empty() || include.find_first_of(" \t\"'") != std::string::npos) return "包含的文件名无效";
    // pip splits the option's value as a POSIX shell does: "common\base.txt"
    // would be "commonbase.txt" to pip and another file to whoever wrote it.
    if (include.find('\\') != std::string::npos) return "包含的文件名中不能有反斜杠，请用 /";
    return include.find("://") == std::string::npos ? nullptr : kAddress;
}

// Why `text` (a line without its comment and outer blanks) is no
// requirement, and what to show after that reason; nullptr when it is one,
// read into `requirement`.
const char* RequirementFault(std::string_view text, Requirement& requirement, std::string_view& shown)
{
    // References would go around the package source the command line chose.
    if (text.find_first_of("@:/\\") != std::string_view::npos) return kAddress;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsNameCharacter(text[i]) && !std::strchr(" \t[],=<>~!*+", text[i])) {
            shown = std::string_view(&text[i], 1);
            return kCharacter;
        }

    Reader reader(text);
    requirement.name = std::string(reader.TakeWhile(IsNameCharacter));
    if (!IsProjectName(requirement.name)) return "项目名无效";
    if (LooksLikeArchive(requirement.name)) return kAddress;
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
    const std::string_view clauses = reader.Rest();
    do {
        reader.TakeWhile(IsBlank);
        const std::string_view op = reader.TakeWhile(IsOperatorCharacter);
        if (std::find(std::begin(kOperators), std::end(kOperators), op) == std::end(kOperators)) return kMalformed;
        const std::string_view version = reader.TakeWhile(IsVersionCharacter);
        if (const char* fault = VersionFault(op, version, shown)) return fault;
    } while (reader.Take(','));
    // The reasons above are this file's; the clauses themselves are read
    // as every other requirement's.
    const std::optional<std::vector<VersionClause>> parsed = ParseVersionClauses(clauses);
    if (!reader.AtEnd() || !parsed) return kMalformed;
    requirement.clauses = *parsed;
    return nullptr;
}

// True when no installation can decide `marker`: it cannot be read, or it
// names what this tool cannot know (in either of PEP 508's spellings).
bool Undecidable(std::string_view marker)
{
    std::string names(marker);
    std::replace(names.begin(), names.end(), '.', '_');
    if (names.find("platform_release") != std::string::npos || names.find("platform_version") != std::string::npos)
        return true;
    MarkerEnvironment known;
    known.platform_machine = "AMD64";
    known.python_version = "3.9";
    known.python_full_version = "3.9.0";
    return EvaluateMarker(marker, known, {}) == MarkerValue::Undecided;
}

// Why the line `text` cannot be used, and what to show after that reason;
// nullptr when it can, read into `line`.
const char* TextFault(std::string_view text, RequirementsLine& line, std::string_view& shown)
{
    if (text.back() == '\\') return kContinued;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) return "含有非 ASCII 字符";
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return "含有控制字符";
    }
    if (text[0] == '-') return IncludeFault(text, line.include);
    // An option after a requirement, as pip finds one: a word that begins
    // with "-".
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == '-' && IsBlank(text[i - 1])) return kOption;
    // pip puts the environment's values in for ${NAME}, which the check could not.
    if (text.find('$') != std::string_view::npos) {
        shown = "$";
        return kCharacter;
    }
    const size_t semicolon = std::min(text.find(';'), text.size());
    if (const char* fault = RequirementFault(WithoutBlanks(text.substr(0, semicolon)), line.requirement, shown))
        return fault;
    if (semicolon == text.size()) return nullptr;
    line.marker = std::string(WithoutBlanks(text.substr(semicolon + 1)));
    if (!Undecidable(line.marker)) return nullptr;
    shown = WithoutBlanks(text.substr(semicolon + 1));
    return "无法判断的环境标记: ";
}

// True when `a` and `b` name one project, as pip compares names.
bool SameName(const std::string& a, const std::string& b)
{
    return CanonicalName(a) == CanonicalName(b);
}

}  // namespace

std::string LineFault(size_t number, const std::string& reason)
{
    return "第 " + std::to_string(number) + " 行: " + reason;
}

RequirementsFileLines ParseRequirementsFile(std::string_view bytes)
{
    RequirementsFileLines file;
    if (bytes.size() > kLargestRequirementsFile) {
        file.refusal = "大于 64 KiB";
        return file;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    if (!platform::IsUtf8(std::string(bytes))) {
        file.refusal = "不是 UTF-8 文本";
        return file;
    }
    for (size_t number = 1; !bytes.empty(); ++number) {
        size_t length = 0;
        while (length < bytes.size() && bytes[length] != '\n') ++length;
        std::string_view line(bytes.data(), length);
        bytes.remove_prefix(std::min(bytes.size(), length + 1));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // pip joins a line ending in "\" to the next before it removes
        // comments, unless the line is a comment as a whole: the next line
        // would be part of this one's comment to pip.
        if (!line.empty() && line.back() == '\\' && WithoutBlanks(line).front() != '#') {
            file.refusal = LineFault(number, kContinued);
            return file;
        }
        const std::string_view text = WithoutBlanks(WithoutComment(line));
        if (text.empty()) continue;
        RequirementsLine read;
        read.number = number;
        read.text = std::string(text);
        std::string_view shown;
        if (const char* fault = TextFault(text, read, shown)) {
            file.refusal = LineFault(number, fault + std::string(shown));
            return file;
        }
        file.lines.push_back(std::move(read));
    }
    return file;
}

std::vector<Requirement> CheckedRequirements(const std::vector<RequirementsLine>& lines,
                                             const MarkerEnvironment& environment)
{
    std::vector<Requirement> requirements;
    for (const RequirementsLine& line : lines) {
        // What pip does not install is not looked for.
        if (!line.include.empty() ||
            (!line.marker.empty() && EvaluateMarker(line.marker, environment, {}) == MarkerValue::False))
            continue;
        Requirement* earlier = nullptr;
        for (Requirement& each : requirements)
            if (SameName(each.name, line.requirement.name)) earlier = &each;
        if (!earlier) {
            requirements.push_back(line.requirement);
            continue;
        }
        earlier->clauses.insert(earlier->clauses.end(), line.requirement.clauses.begin(), line.requirement.clauses.end());
        for (const std::string& extra : line.requirement.extras) {
            bool known = false;
            for (const std::string& other : earlier->extras) known = known || SameName(other, extra);
            if (!known) earlier->extras.push_back(extra);
        }
    }
    return requirements;
}
