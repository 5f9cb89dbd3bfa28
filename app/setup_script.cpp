#include "app/setup_script.h"

#include "packages/package_set.h"
#include "platform/ansi_text.h"

#include "package_index.h"

const char PackageIndexUrl[] = PYSETUP_PACKAGE_INDEX_URL;

namespace {

constexpr char kUpgradePip[] = "python.exe -m pip install --upgrade pip";

// A folder or file as one quoted argument. The programs' own argument parsing
// halves a run of backslashes before a quote and reads an odd one as an
// escaped quote, so the backslashes that end the path (a drive root's
// "D:\") are doubled.
std::string QuotedPath(std::wstring path)
{
    const size_t backslashes = path.size() - (path.find_last_not_of(L'\\') + 1);
    path.append(backslashes, L'\\');
    return "\"" + platform::WideToAnsi(path) + "\"";
}

std::string FromFolder(const PackageSource& source)
{
    return source.findLinks.empty() ? "" : " --no-index --find-links " + QuotedPath(source.findLinks);
}

}  // namespace

std::string SetupScript(const PackageSource& source)
{
    // Every later line needs pip, which a runtime copied without an
    // installer (the NuGet package's) lacks.
    std::string script = source.ensurePip ? "python.exe -m ensurepip --default-pip\r\n" : "";
    const auto configure = [&](const char* name, const std::string& value) {
        if (value.empty()) return;
        script.append(source.allUsers ? "pip config --global set global." : "pip config set global.");
        script.append(name).append(value).append("\r\n");
    };
    configure("index-url ", source.indexUrl);
    // Before pip's own upgrade, which already goes through them.
    configure("cert ", source.cert.empty() ? std::string() : QuotedPath(source.cert));
    configure("proxy ", source.proxy);
    configure("timeout ", source.timeout);
    const std::string fromFolder = FromFolder(source);
    script += kUpgradePip + fromFolder + "\r\n";
    if (!source.requirements.empty())
        return script + "pip install -r " + QuotedPath(source.requirementsCopy) + fromFolder + "\r\n";
    // From the set the run checks afterwards, so that what is installed and
    // what is checked for cannot drift apart.
    std::string pinned;
    for (const Requirement& package : DefaultPackageSet()) {
        const std::string pin = ClausesText(package.clauses);
        script += "pip install " + package.name + pin + fromFolder + "\r\n";
        if (!pin.empty()) pinned += " " + package.name;
    }
    return script + "pip show" + pinned + "\r\n";
}

std::string RequirementsCopy(const PackageSource& source)
{
    std::string bytes;
    for (const std::string& requirement : source.requirements) bytes += requirement + "\r\n";
    return bytes;
}
