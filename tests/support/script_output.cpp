#include "support/script_output.h"

#include "support/gbk.h"
#include "support/run_fixture.h"

#include <sstream>

namespace test_support {

std::vector<std::string> ScriptOutputLines(const std::string& workingDirectory)
{
    std::vector<std::string> lines;
    std::istringstream commands(ExpectedBatch());
    for (std::string command; std::getline(commands, command);) {
        command.pop_back();  // the CR
        if (command.empty()) continue;  // the batch's last line, which cmd does not echo
        const size_t space = command.find(' ');
        const std::string program = command.substr(0, space);
        // cmd echoes a command with a blank after it.
        lines.push_back(workingDirectory + ">" + command + " ");
        lines.push_back("[stand-in " + (program == "pip" ? std::string("pip.exe") : program) + "] " +
                        command.substr(space + 1));
    }
    return lines;
}

std::string Relayed(const std::vector<std::string>& utf8Lines)
{
    std::string bytes;
    for (const std::string& line : utf8Lines) bytes += Gbk("  " + line) + "\r\n";
    return bytes;
}

std::vector<std::string> RelayedInLog(const std::vector<std::string>& utf8Lines)
{
    std::vector<std::string> lines;
    for (const std::string& line : utf8Lines) lines.push_back("  " + line);
    return lines;
}

}  // namespace test_support
