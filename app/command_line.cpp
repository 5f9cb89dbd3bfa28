#include "app/command_line.h"

#include "platform/ansi_text.h"

#include <windows.h>

const char ProgramVersion[] = PYSETUP_VERSION;

namespace {

enum class Option {
    Help, Version, Quiet, Log, Remove, WhatIf, List, Python, IndexUrl, FindLinks, Requirements, AllUsers, Check,
    Installer, InstallerSha256, RequirementsSha256,
    Cert, Proxy, Timeout, Json,
    Unknown
};

struct Spelling {
    const wchar_t* name;
    Option option;
};

constexpr Spelling kSpellings[] = {
    {L"/?", Option::Help},          {L"/help", Option::Help},       {L"-h", Option::Help},
    {L"--help", Option::Help},      {L"/version", Option::Version}, {L"--version", Option::Version},
    {L"/quiet", Option::Quiet},     {L"--quiet", Option::Quiet},    {L"/log", Option::Log},
    {L"--log", Option::Log},        {L"/remove", Option::Remove},   {L"--remove", Option::Remove},
    {L"/whatif", Option::WhatIf},   {L"--whatif", Option::WhatIf},  {L"/list", Option::List},
    {L"--list", Option::List},      {L"/python", Option::Python},   {L"--python", Option::Python},
    {L"/index-url", Option::IndexUrl}, {L"--index-url", Option::IndexUrl},
    {L"/find-links", Option::FindLinks}, {L"--find-links", Option::FindLinks},
    {L"/requirements", Option::Requirements}, {L"--requirements", Option::Requirements},
    {L"/allusers", Option::AllUsers}, {L"--allusers", Option::AllUsers},
    {L"/check", Option::Check},     {L"--check", Option::Check},
    {L"/installer", Option::Installer}, {L"--installer", Option::Installer},
    {L"/installer-sha256", Option::InstallerSha256}, {L"--installer-sha256", Option::InstallerSha256},
    {L"/requirements-sha256", Option::RequirementsSha256}, {L"--requirements-sha256", Option::RequirementsSha256},
    {L"/cert", Option::Cert},       {L"--cert", Option::Cert},
    {L"/proxy", Option::Proxy},     {L"--proxy", Option::Proxy},
    {L"/timeout", Option::Timeout}, {L"--timeout", Option::Timeout},
    {L"/json", Option::Json},       {L"--json", Option::Json},
};

// What must follow an option that takes a value, as the error names it.
const char* ValueName(Option option)
{
    switch (option) {
    case Option::Log:
    case Option::Installer:
    case Option::Requirements:
    case Option::Cert: return "文件名";
    case Option::InstallerSha256:
    case Option::RequirementsSha256: return "校验值";
    case Option::Python: return "版本或目录";
    case Option::IndexUrl:
    case Option::Proxy: return "地址";
    case Option::Timeout: return "秒数";
    case Option::FindLinks: return "目录";
    default: return nullptr;
    }
}

bool IsOptionLike(const std::wstring& argument)
{
    return !argument.empty() && (argument[0] == L'/' || argument[0] == L'-');
}

Option Recognise(const std::wstring& argument)
{
    for (const Spelling& spelling : kSpellings)
        if (CompareStringOrdinal(argument.c_str(), -1, spelling.name, -1, TRUE) == CSTR_EQUAL)
            return spelling.option;
    return Option::Unknown;
}

// A SHA-256 as 64 hex digits, in lower case; "" when `value` is not one.
std::string Sha256Digits(const std::wstring& value)
{
    std::string digits;
    for (const wchar_t c : value) {
        const wchar_t lower = c | 0x20;  // digits keep their value
        if (!((c >= L'0' && c <= L'9') || (lower >= L'a' && lower <= L'f'))) return {};
        digits += static_cast<char>(lower);
    }
    return digits.size() == 64 ? digits : std::string();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLine line;
    bool seen[static_cast<int>(Option::Unknown)] = {};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const std::string shown = platform::WideToAnsi(argument);
        if (!IsOptionLike(argument)) {
            line.error = "多余的参数: " + shown;
            return line;
        }
        const Option option = Recognise(argument);
        if (option == Option::Unknown) {
            line.error = "无法识别的选项: " + shown;
            return line;
        }
        if (seen[static_cast<int>(option)]) {
            line.error = "选项重复: " + shown;
            return line;
        }
        seen[static_cast<int>(option)] = true;
        const bool valueFollows = i + 1 < arguments.size() && !IsOptionLike(arguments[i + 1]);
        if (ValueName(option) && !valueFollows) {
            line.error = shown + " 后缺少" + ValueName(option);
            return line;
        }
        switch (option) {
        case Option::Help: line.help = true; break;
        case Option::Version: line.version = true; break;
        case Option::Quiet: line.quiet = true; break;
        case Option::WhatIf: line.whatIf = true; break;
        case Option::List: line.list = true; break;
        case Option::AllUsers: line.allUsers = true; break;
        case Option::Check: line.check = true; break;
        case Option::Json: line.json = true; break;
        case Option::Remove:
            line.remove = true;
            if (valueFollows) line.removeDirectory = arguments[++i];
            break;
        case Option::Log: line.logFile = arguments[++i]; break;
        case Option::Python: line.python = arguments[++i]; break;
        case Option::IndexUrl: line.indexUrl = arguments[++i]; break;
        case Option::FindLinks: line.findLinks = arguments[++i]; break;
        case Option::Requirements: line.requirements = arguments[++i]; break;
        case Option::Installer: line.installer = arguments[++i]; break;
        case Option::InstallerSha256:
            line.installerSha256 = Sha256Digits(arguments[++i]);
            if (line.installerSha256->empty()) {
                line.error = shown + " 后须为 64 位十六进制的 SHA-256: " + platform::WideToAnsi(arguments[i]);
                return line;
            }
            break;
        case Option::RequirementsSha256:
            line.requirementsSha256 = Sha256Digits(arguments[++i]);
            if (line.requirementsSha256->empty()) {
                line.error = shown + " 后须为 64 位十六进制的 SHA-256: " + platform::WideToAnsi(arguments[i]);
                return line;
            }
            break;
        case Option::Cert: line.cert = arguments[++i]; break;
        case Option::Proxy: line.proxy = arguments[++i]; break;
        case Option::Timeout: line.timeout = arguments[++i]; break;
        case Option::Unknown: break;
        }
    }
    // Both name the installation whose entries are taken out of Path.
    if (line.removeDirectory && line.python) line.error = "/remove 目录 与 /python 不能同时使用";
    // A check changes nothing: taking entries out or a dry run of changes has no meaning with it.
    if (line.check && line.remove) line.error = "/check 与 /remove 不能同时使用";
    if (line.check && line.whatIf) line.error = "/check 与 /whatif 不能同时使用";
    if (line.installerSha256 && !line.installer) line.error = "/installer-sha256 须与 /installer 同时使用";
    if (line.requirementsSha256 && !line.requirements) line.error = "/requirements-sha256 须与 /requirements 同时使用";
    // Only a check and a listing have an outcome a structure can hold.
    if (line.json && !line.check && !line.list) line.error = "/json 须与 /check 或 /list 同时使用";
    return line;
}

std::vector<std::string> UsageLines()
{
    return {
        "用法: pysetup.exe [/python 版本|目录] [/index-url 地址] [/find-links 目录] [/allusers]",
        "                  [/requirements 文件 [/requirements-sha256 校验值]] [/quiet] [/log 文件] [/whatif]",
        "                  [/installer 文件 [/installer-sha256 校验值]]",
        "                  [/cert 文件] [/proxy 地址|winhttp] [/timeout 秒数]",
        "      pysetup.exe /remove [目录] [/quiet] [/log 文件] [/whatif]",
        "      pysetup.exe /remove /python 版本|目录 [/quiet] [/log 文件] [/whatif]",
        "      pysetup.exe /check [/python 版本|目录] [/requirements 文件] [/quiet] [/log 文件] [/json]",
        "      pysetup.exe /list [/log 文件] [/json]",
        "      pysetup.exe /help | /version",
        "",
        "查找已注册的 Python 安装，把安装目录和其 Scripts 目录加入系统 PATH，",
        "然后运行批处理，把 pip 指向镜像、升级 pip 并安装所需的包：平时在新的命令行窗口中；",
        "/quiet 或 /log 时不开窗口，批处理的输出写入本程序的输出和日志。需要管理员权限。",
        "",
        "选项:",
        "  /python 版本|目录  使用该版本（如 3.12、3.12-32）的注册，或该目录中的 Python",
        "  /list              列出已注册的 Python 安装（* 为默认使用的一个），不做任何修改",
        "  /index-url 地址    让 pip 使用该软件包索引（https://.../simple/），而不是内置镜像",
        "  /find-links 目录   只从该目录中的 wheel 文件安装，不访问任何索引",
        "  /requirements 文件 按该文件（requirements.txt 的格式）安装软件包，而不是内置的一组",
        "  /requirements-sha256 校验值  展开后的软件包清单的 SHA-256（/check 显示它）；清单所在位置普通用户可写时必须给出",
        "  /installer 文件    未找到 Python 时先用该安装程序（python-3.X.Y-amd64.exe）为所有用户安装",
        "  /installer-sha256 校验值  该安装程序的 SHA-256（64 位十六进制）；安装程序所在位置普通用户可写时必须给出",
        "  /allusers          把索引地址写入所有用户共用的 pip 配置（%ProgramData%\\pip\\pip.ini）",
        "  /cert 文件         让 pip 信任该 PEM 文件中的 CA 证书（公司自己的 CA 或检查 TLS 的代理）",
        "  /proxy 地址        让 pip 通过该代理（http://主机:端口）访问索引；winhttp: 本机的 WinHTTP 代理",
        "  /timeout 秒数      pip 等待网络的秒数（1 到 600，pip 默认 15）",
        "  /quiet             结束时不显示提示，也不等待按 Enter",
        "  /log 文件          同时把运行的每一行追加到该文件（UTF-8）",
        "  /remove [目录]     从系统 PATH 中移除该目录及其 Scripts 目录（默认: /python 所指的或已注册的安装目录）",
        "  /whatif            只说明将对 PATH 做的修改，不做任何修改，也不运行批处理",
        "  /check             只检查本机是否就绪（两个目录都在系统 PATH 中、所需的包都已安装），不做任何修改",
        "  /json              与 /check 或 /list 同用: 标准输出只有一个 JSON 对象（纯 ASCII），不显示提示",
        "  /version           显示版本",
        "  /help, /?          显示本说明",
        "  也可写作 --python、--list、--index-url、--find-links、--requirements、--allusers、",
        "  --installer、--installer-sha256、--requirements-sha256、--cert、--proxy、--timeout、",
        "  --quiet、--log、--remove、--whatif、--check、--json、--version、-h、--help；以 / 或 - 开头的参数不会被当作文件或目录。",
        "",
        "退出代码:",
        "  0   每一步都已完成，所需的包都已安装（/check: 本机已就绪）",
        "  1   运行因错误提前结束（原因见标准错误）",
        "  2   运行已结束，但有未完成的步骤或未按要求安装的包（/check: 本机未就绪）",
        "  87  命令行无效，镜像地址、软件包目录、软件包清单、证书文件、代理或超时无效（或未设置 WinHTTP 代理），",
        "      软件包目录、软件包清单、证书文件或 pip 的全局配置目录普通用户可写，清单的 SHA-256 不符，",
        "      或日志文件无法打开；未做任何修改",
        "      /installer 的安装程序无法使用、SHA-256 不符或所在位置普通用户可写时也是 87",
        "  1618 另一个安装正在进行，/installer 的安装程序重试 10 分钟后仍未能运行",
        "  3010 每一步都已完成，但 /installer 安装的 Python 需要重新启动计算机",
        "",
        "无人值守示例:",
        "  \"C:\\Program Files\\pysetup\\pysetup.exe\" /quiet /log \"C:\\Program Files\\pysetup\\pysetup.log\"",
    };
}
