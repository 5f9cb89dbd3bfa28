// A program started without a window, its standard output and error going
// into one pipe that this process reads.
#pragma once

#include "platform/handles.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

class TPipedProcess {
public:
    // Starts `program` with `commandLine` in `directory`, without a console
    // window, standard input the null device and standard output and error
    // the write end of a pipe; it inherits those two handles and no other.
    // Started() tells whether Windows started it. Raises Exception when the
    // pipe or the null device cannot be opened.
    TPipedProcess(const std::string& program, const std::string& commandLine, const std::string& directory);

    TPipedProcess(const TPipedProcess&) = delete;
    TPipedProcess& operator=(const TPipedProcess&) = delete;

    bool Started() const noexcept { return static_cast<bool>(process_); }
    const UniqueHandle& Process() const noexcept { return process_; }

    // Waits for the next bytes written to the pipe and returns them; nothing
    // once the output is over: every writer has closed the pipe, or the
    // process has ended and what the pipe held then has been returned. A
    // program the process started and left running, holding the pipe, does
    // not keep this waiting. Only for a started process.
    std::optional<std::string> ReadOutput();

private:
    std::string ReadWhatThePipeHolds();
    DWORD ReadNow(DWORD size);

    UniqueFile pipe_;        // our end, read with overlapped calls; closed once the output is over
    UniqueHandle readDone_;  // the event of those calls
    UniqueHandle process_;
    char buffer_[16 * 1024];
};

}  // namespace platform
