#include "app/setup_script.h"

#include "platform/ansi_text.h"

#include "package_index.h"

const char PackageIndexUrl[] = PYSETUP_PACKAGE_INDEX_URL;

namespace {

// Lines 2 to 6: the ones that fetch packages.
constexpr const char* kInstallCommands[] = {
    "python.exe -m pip install --upgrade pip",
    "pip install scrapy",
    "pip install cryptography==3.3.2",
    "pip install pyOpenSSL==20.0.1",
    "pip install twisted==21.2.0",
};

// The folder as one quoted argument. The programs' own argument parsing
// halves a run of backslashes before a quote and reads an odd one as an
// escaped quote, so the backslashes that end the folder (a drive root's
// "D:\") are doubled.
std::string QuotedFolder(std::wstring folder)
{
    const size_t backslashes = folder.size() - (folder.find_last_not_of(L'\\') + 1);
    folder.append(backslashes, L'\\');
    return "\"" + platform::WideToAnsi(folder) + "\"";
}

std::string FromFolder(const PackageSource& source)
{
    return source.findLinks.empty() ? "" : " --no-index --find-links " + QuotedFolder(source.findLinks);
}

}  // namespace

std::string SetupScript(const PackageSource& source)
{
    std::string script = source.allUsers ? "pip config --global set global.index-url "
                                         : "pip config set global.index-url ";
    script += source.indexUrl + "\r\n";
    const std::string fromFolder = FromFolder(source);
    if (!source.requirements.empty()) {
        script += kInstallCommands[0] + fromFolder + "\r\n";
        return script + RequirementsInstallLine(source) + "\r\n";
    }
    for (const char* command : kInstallCommands) script += command + fromFolder + "\r\n";
    script += "pip show cryptography pyOpenSSL twisted\r\n";
    return script;
}

std::string RequirementsInstallLine(const PackageSource& source)
{
    std::string line = "pip install";
    for (const std::string& requirement : source.requirements) line += " \"" + requirement + "\"";
    return line + FromFolder(source);
}
