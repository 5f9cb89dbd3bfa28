// Starting a program as a child process with pipes for its standard
// handles, and collecting the exact bytes it wrote.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct ChildRun {
    DWORD exitCode = 0;
    size_t peakWorkingSet = 0;  // bytes, as last seen while it ran (with watchMemory)
    // When the process was created and when it ended, in 100-ns units of the
    // system clock that Windows keeps for every process (GetProcessTimes).
    ULONGLONG created = 0;
    ULONGLONG ended = 0;
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
};

struct ChildOptions {
    std::string program;
    std::string arguments;                       // after the quoted program name
    std::wstring wideArguments;                  // or these, through a UTF-16 command line
    std::string currentDirectory;                // "" keeps ours
    std::map<std::string, std::string> setEnv;   // added or replaced
    std::vector<std::string> unsetEnv;           // removed
    std::string input;                           // standard input, then end of input
    std::string inputPath;                       // or: standard input from this file
    bool noStandardOutput = false;               // NULL standard output handle
    bool ownConsole = false;                     // a console (and its window) of its own
    // Called while standard input is still open, with a way to see the
    // standard output that has arrived so far.
    std::function<void(const std::function<std::string()>& outputSoFar)> beforeInputEnds;
    // Called with the running process once its input is given (and has
    // ended, unless an answer is to follow).
    std::function<void(HANDLE process)> whileRunning;
    // Once standard output holds these bytes, our end of its pipe is closed,
    // as when the reader goes away: the child's later writes fail.
    std::string closeOutputAfter;
    bool outputReaderGone = false;               // or: closed before the child starts
    // Once standard output holds `answerAfter`, `answer` is written to
    // standard input, which then stays open until the child ends.
    std::string answerAfter;
    std::string answer;
    bool watchMemory = false;                    // poll the peak working set while it runs
    DWORD timeoutMs = 90000;
};

// Runs the program to its end. When it, or what it started and left holding
// its output pipes, is still running after the time-out, everything it
// started is ended and reported as a failure of the current test.
ChildRun RunChild(const ChildOptions& options);

// RunChild on a thread of its own, started at once, so that several runs
// can go at the same time.
class BackgroundRun {
public:
    explicit BackgroundRun(ChildOptions options);
    // Waits for the run, as Join does.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Waits for the run to end and returns it.
    const ChildRun& Join();

private:
    static DWORD WINAPI Run(void* self);

    ChildOptions options_;
    ChildRun run_;
    HANDLE thread_ = nullptr;
};

// What has arrived in a pipe so far, without waiting for more.
std::string ReadAvailable(HANDLE pipe);

// The directory of this test program (where the build puts every program).
std::string ProgramDirectory();

// Makes `directory` a stand-in Python installation: python.exe in it and
// Scripts\pip.exe below it, both the recording stand-in.
void InstallStandIns(const std::filesystem::path& directory);

// Puts the recording stand-in python.exe and pip.exe side by side in
// `directory`: another Python that a PATH can name.
void InstallDecoyStandIns(const std::string& directory);

}  // namespace test_support
