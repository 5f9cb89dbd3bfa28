// Starting a program as a child process with pipes for its standard
// handles, and collecting the exact bytes it wrote.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

struct ChildRun {
    DWORD exitCode = 0;
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
};

struct ChildOptions {
    std::string program;
    std::string currentDirectory;                // "" keeps ours
    std::map<std::string, std::string> setEnv;   // added or replaced
    std::vector<std::string> unsetEnv;           // removed
    std::string input;                           // standard input, then end of input
    bool noStandardOutput = false;               // NULL standard output handle
    DWORD timeoutMs = 90000;
};

// Runs the program to its end; a program still running after the time-out
// is killed and reported as a test failure.
ChildRun RunChild(const ChildOptions& options);

// The directory of this test program (where the build puts every program).
std::string ProgramDirectory();

}  // namespace test_support
