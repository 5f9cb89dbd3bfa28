#include "app/python_choice.h"

#include "platform/ansi_text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "registration/install_locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The directory a run would register for `installPath`; "" when it is too
// long for a full path.
std::string RegisteredDirectory(const std::string& installPath)
{
    return platform::FullPathName(platform::WithoutTrailingBackslash(installPath));
}

// Whether that directory holds a python.exe; the locator itself never looks.
bool HoldsPython(const std::string& installPath)
{
    const std::string directory = RegisteredDirectory(installPath);
    return !directory.empty() && platform::IsFile(platform::AnsiToWide(directory + "\\python.exe"));
}

// What /list says of a registration whose directory a run would not find
// as it should be; "" when it would.
const char* DirectoryRemark(const std::string& installPath)
{
    if (installPath.empty() || HoldsPython(installPath)) return "";
    // A run does not put a directory that is not there on Path.
    return DirectoryIsMissing(installPath) ? "（目录不存在）" : "（目录中没有 python.exe）";
}

const char* PlaceName(RegistryPlace place)
{
    switch (place) {
    case RegistryPlace::Machine: return "HKLM";
    case RegistryPlace::User: return "HKCU";
    case RegistryPlace::Machine32Bit: return "HKLM 32 位";
    }
    return "";
}

const char* Remark(PassedOver reason)
{
    switch (reason) {
    case PassedOver::No: return "";
    case PassedOver::NoInstallPath: return "（无 InstallPath）";
    case PassedOver::EmptyInstallPath: return "（InstallPath 为空）";
    case PassedOver::Anaconda: return "（含 anaconda，已跳过）";
    case PassedOver::OtherView: return "（32 位视图，用 /python 选择）";
    case PassedOver::UnreadableInstallPath: return "（InstallPath 不是字符串）";
    }
    return "";
}

// Columns are counted in bytes: a GBK character that takes two bytes takes
// two columns of the console as well.
std::string Padded(std::string text, size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

}  // namespace

bool DirectoryIsMissing(const std::string& installPath)
{
    const std::string directory = RegisteredDirectory(installPath);
    return !directory.empty() && !platform::IsDirectory(platform::AnsiToWide(directory));
}

bool NamesDirectory(const std::string& value)
{
    return value.find_first_of("\\/:") != std::string::npos;
}

std::optional<std::string> ChosenInstallPath(const std::string& value)
{
    if (NamesDirectory(value)) {
        if (!HoldsPython(value)) return std::nullopt;
        return value;
    }
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    const PythonRegistration* chosen = RegistrationOfTag(registrations, value);
    // As a run without /python fails on the registration it stops at.
    if (chosen && chosen->unreadable) throw *chosen->unreadable;
    if (!chosen || !chosen->installPath || platform::WithoutTrailingBackslash(*chosen->installPath).empty())
        return std::nullopt;
    return chosen->installPath;
}

std::vector<RegistrationRow> RegistrationRows()
{
    const std::vector<PythonRegistration> registrations = ListPythonRegistrations();
    const PythonRegistration* located = LocatedRegistration(registrations);
    std::vector<RegistrationRow> rows;
    for (const PythonRegistration& registration : registrations) {
        RegistrationRow row{registration.place, registration.tag, registration.installPath, &registration == located,
                            Remark(WhyPassedOver(registration))};
        const std::string installPath = registration.installPath.value_or("");
        row.remarks += DirectoryRemark(installPath);
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* PlaceCode(RegistryPlace place)
{
    switch (place) {
    case RegistryPlace::Machine: return "HKLM-64";
    case RegistryPlace::User: return "HKCU";
    case RegistryPlace::Machine32Bit: return "HKLM-32";
    }
    return "";
}

void WriteRegisteredPythons()
{
    const std::vector<RegistrationRow> rows = RegistrationRows();
    if (rows.empty()) {
        platform::WriteLine("未找到已注册的 Python 安装");
        return;
    }
    size_t tagWidth = 0;
    size_t placeWidth = 0;
    for (const RegistrationRow& row : rows) {
        tagWidth = std::max(tagWidth, row.tag.size());
        placeWidth = std::max(placeWidth, std::strlen(PlaceName(row.place)));
    }
    for (const RegistrationRow& row : rows) {
        const std::string installPath = row.installPath.value_or("");
        std::string line = (row.taken ? "* " : "  ") + Padded(row.tag, tagWidth) + "  " +
                           Padded(PlaceName(row.place), placeWidth) + "  " + installPath;
        if (!row.remarks.empty()) line += (installPath.empty() ? "" : " ") + row.remarks;
        platform::WriteLine(line);
    }
}
