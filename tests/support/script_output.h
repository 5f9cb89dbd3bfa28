// What the batch of a run with the stand-in installation prints, as an
// unattended run relays it.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The lines of the setup script's run (UTF-8, without the two spaces): each
// command as cmd echoes it after its prompt, the working directory, then the
// stand-in's answer.
std::vector<std::string> ScriptOutputLines(const std::string& workingDirectory);

// Lines as the console gets them relayed: GBK, after two spaces, each ended
// by CR LF.
std::string Relayed(const std::vector<std::string>& utf8Lines);

// The same, as the log holds them: UTF-8, after two spaces.
std::vector<std::string> RelayedInLog(const std::vector<std::string>& utf8Lines);

}  // namespace test_support
