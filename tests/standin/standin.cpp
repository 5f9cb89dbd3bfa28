// Stand-in for python.exe and Scripts\pip.exe of a Python installation: it
// prints what it was asked and, when PYSETUP_STANDIN_LOG names a file,
// appends one line to it: its own path, a tab, its arguments, a tab, its
// current directory, a tab, the value of NoDefaultCurrentDirectoryInExePath
// it inherited, a tab, the PATH it was given. The arguments are separated
// by spaces; one that is empty or holds a space, tab or quote is written as
// a command line carries it (in quotes, a quote and the backslashes before
// a quote escaped), so that one argument "a b" reads apart from two. With
// PYSETUP_STANDIN_DELAY_MS set, "pip show" waits that long before logging,
// so a caller that does not wait for the batch to end finds the line
// missing. With PYSETUP_STANDIN_FAIL naming its first argument ("show"), it
// ends with exit code 3, as pip does when a package is missing.
#include "append_line.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    return quoted.append(2 * backslashes, '\\') + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);

    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + Quoted(argv[i]);
    std::printf("[stand-in %s] %s\n", std::strrchr(self, '\\') + 1, arguments.c_str());
    std::fflush(stdout);

    const char* delay = std::getenv("PYSETUP_STANDIN_DELAY_MS");
    if (delay && argc > 1 && std::strcmp(argv[1], "show") == 0) Sleep(std::strtoul(delay, nullptr, 10));

    const char* log = std::getenv("PYSETUP_STANDIN_LOG");
    const char* path = std::getenv("PATH");
    if (log && *log) {
        const char* noCurrentDirectory = std::getenv("NoDefaultCurrentDirectoryInExePath");
        const std::string line = std::string(self) + "\t" + arguments + "\t" + directory + "\t" +
                                 (noCurrentDirectory ? noCurrentDirectory : "") + "\t" + (path ? path : "") +
                                 "\r\n";
        if (!AppendLine(log, line)) return 2;
    }
    const char* fail = std::getenv("PYSETUP_STANDIN_FAIL");
    return fail && argc > 1 && std::strcmp(argv[1], fail) == 0 ? 3 : 0;
}
