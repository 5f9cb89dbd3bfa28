// The program's options.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The project version, which the version resource carries as well.
extern const char ProgramVersion[];

struct CommandLine {
    bool help = false;
    bool version = false;
    bool quiet = false;   // no closing prompt
    bool whatIf = false;  // say what would change in Path, change nothing
    bool remove = false;  // take the entries out of Path instead of adding them
    std::optional<std::wstring> removeDirectory;  // the DIR of /remove
    std::optional<std::wstring> logFile;
    bool list = false;                       // list the registered Pythons, change nothing
    bool check = false;                      // say whether the machine is ready, change nothing
    bool json = false;                       // standard output is one JSON object (with /check or /list)
    std::optional<std::wstring> python;      // the TAG or DIR of /python
    std::optional<std::wstring> indexUrl;    // the URL of /index-url
    std::optional<std::wstring> findLinks;   // the DIR of /find-links
    std::optional<std::wstring> requirements;  // the FILE of /requirements
    std::optional<std::string> requirementsSha256;  // the HEX of /requirements-sha256, in lower case
    bool allUsers = false;                   // pip's machine-wide configuration gets the index
    std::optional<std::wstring> installer;   // the FILE of /installer: installs Python when none is found
    std::optional<std::string> installerSha256;  // the HEX of /installer-sha256, in lower case
    std::optional<std::wstring> cert;        // the FILE of /cert
    std::optional<std::wstring> proxy;       // the URL of /proxy, or "winhttp"
    std::optional<std::wstring> timeout;     // the SECONDS of /timeout
    std::string error;  // what was not understood (GBK); "" when all was
};

// Reads the arguments after the program's name. Option names are
// case-insensitive, "/name" with "--name" as alias; a value (the FILE of
// /log, the DIR of /remove, ...) is the next argument unless that starts
// with "/" or "-". Only the form of the line is judged here: what a value
// names is checked by those who use it.
CommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);

// What the tool does, its options, exit codes and an unattended example,
// as GBK lines without their line ends.
std::vector<std::string> UsageLines();
