#include "app/json_report.h"

#include "app/json_writer.h"
#include "platform/console.h"

#include <windows.h>

namespace {

// Raised whenever a key is renamed or a value changes its meaning.
constexpr int kSchema = 1;

const char* StateName(PackageState state)
{
    switch (state) {
    case PackageState::Installed: return "installed";
    case PackageState::Missing: return "missing";
    case PackageState::WrongVersion: return "version_mismatch";
    case PackageState::InstalledTwice: return "duplicate";
    }
    return "";
}

// Versions as their line shows them: several joined by ", "; null for none.
void Versions(TJsonWriter& json, const std::vector<std::string>& versions)
{
    if (versions.empty()) return json.Null();
    std::string joined;
    for (const std::string& version : versions) (joined += joined.empty() ? "" : ", ") += version;
    json.Text(joined, CP_UTF8);
}

void Package(TJsonWriter& json, const PackageVerdict& verdict)
{
    std::vector<std::string> versions;
    for (const Distribution& each : verdict.found) versions.push_back(each.version);
    json.BeginObject();
    json.Key("name");
    json.Text(verdict.found.empty() ? verdict.requirement.name : verdict.found.front().name, CP_UTF8);
    json.Key("requested");
    json.Text(RequestedText(verdict.requirement), CP_UTF8);
    json.Key("version");
    Versions(json, versions);
    json.Key("state");
    json.Ascii(StateName(verdict.state));
    json.EndObject();
}

void Dependency(TJsonWriter& json, const DependencyFault& fault)
{
    json.BeginObject();
    json.Key("of");
    json.Text(fault.dependent, CP_UTF8);
    json.Key("requirement");
    json.Text(fault.requirement, CP_UTF8);
    json.Key("state");
    json.Ascii(fault.installed.empty() ? "missing" : "version_mismatch");
    json.Key("version");
    Versions(json, fault.installed);
    json.EndObject();
}

}  // namespace

std::string CheckJson(const CheckReport& report, int exitCode, const std::vector<std::string>& lines)
{
    TJsonWriter json;
    json.BeginObject();
    json.Key("schema");
    json.Number(kSchema);
    json.Key("ready");
    json.Boolean(report.ready);
    json.Key("exit_code");
    json.Number(exitCode);
    json.Key("python");
    if (report.found) {
        json.BeginObject();
        json.Key("dir");
        json.Text(report.pythonDirectory, CP_ACP);
        json.Key("version");
        json.Text(report.pythonVersion, CP_UTF8);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("path");
    json.BeginArray();
    for (const CheckReport::Presence& presence : report.path) {
        json.BeginObject();
        json.Key("dir");
        json.Text(presence.directory, CP_ACP);
        json.Key("entry");
        json.Boolean(presence.entry);
        json.EndObject();
    }
    json.EndArray();
    json.Key("packages");
    json.BeginArray();
    for (const PackageVerdict& verdict : report.packages) Package(json, verdict);
    json.EndArray();
    json.Key("dependencies");
    json.BeginArray();
    for (const DependencyFault& fault : report.dependencies) Dependency(json, fault);
    json.EndArray();
    json.Key("lines");
    json.BeginArray();
    for (const std::string& line : lines) json.Text(line, CP_UTF8);
    json.EndArray();
    json.EndObject();
    return json.Bytes();
}

std::string ListJson(const std::vector<RegistrationRow>& rows)
{
    TJsonWriter json;
    json.BeginObject();
    json.Key("schema");
    json.Number(kSchema);
    json.Key("registrations");
    json.BeginArray();
    for (const RegistrationRow& row : rows) {
        json.BeginObject();
        json.Key("place");
        json.Ascii(PlaceCode(row.place));
        json.Key("tag");
        json.Text(row.tag, CP_ACP);
        json.Key("dir");
        json.Text(row.installPath, CP_ACP);
        json.Key("taken");
        json.Boolean(row.taken);
        json.Key("remark");
        if (row.remarks.empty())
            json.Null();
        else
            json.Text(row.remarks, platform::kLineCodePage);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Bytes();
}
