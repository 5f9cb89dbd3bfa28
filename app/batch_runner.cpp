#include "app/batch_runner.h"

#include "app/batch_output.h"
#include "platform/ansi_text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/piped_process.h"
#include "platform/shell.h"
#include "platform/text_file.h"

#include <windows.h>

using platform::WriteLine;

namespace {

constexpr char kBatchName[] = "command.cmd";
constexpr unsigned kStartPauseMs = 1000;

std::string BatchDirectory()
{
    std::string directory = platform::GetEnvironmentString("TEMP");
    // Without TEMP this gives "\": the root of the current drive.
    if (!platform::EndsWithBackslash(directory)) directory += '\\';
    return directory;
}

// TEMP may be shared (C:\Windows\Temp when run as SYSTEM), so whatever
// stands at command.cmd may belong to someone else: a planted file, a hard
// or symbolic link. The script is written into a file of our own, created
// new, which is then renamed over the name; and it is held so that nobody
// can change it while cmd reads it line by line.
platform::UniqueFile WriteBatchFile(const std::string& directory, const std::string& commands)
{
    const std::string path = directory + kBatchName;
    // The ANSI file calls take no longer paths; refuse it as they would.
    if (path.size() >= platform::kMaxPath) platform::RaiseInOutError(ERROR_FILENAME_EXCED_RANGE);
    platform::TScratchFile file(directory);
    file.Write(commands);
    file.Write("\r\n");
    file.MoveOver(path);
    return platform::HoldForReading(path);
}

bool IsAbsolutePath(const std::string& path)
{
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = path.size() >= 3 && path[1] == ':' && separator(path[2]);
    const bool unc = path.size() >= 2 && separator(path[0]) && separator(path[1]);
    return drive || unc;
}

// A COMSPEC that is not a full path would be looked for in the current
// directory (often Downloads) and run as administrator.
std::string CommandInterpreter()
{
    const std::string comspec = platform::GetEnvironmentString("COMSPEC");
    return IsAbsolutePath(comspec) ? comspec : platform::SystemDirectory() + "\\cmd.exe";
}

// The lines after the batch has ended, the same however it ran.
BatchEnd ReportEnd(DWORD exitCode)
{
    WriteLine("等待命令执行完成后继续");
    if (exitCode != 0) {
        WriteLine("批处理未成功完成，退出代码: " + std::to_string(exitCode));
        return BatchEnd::Failed;
    }
    return BatchEnd::Succeeded;
}

// Writes out what standard output holds before the run waits on the batch:
// a reader through a pipe is to see how far it has come. A failure stays
// with standard output and ends the run at its next line, once the batch
// has been waited for.
void ShowProgress()
{
    platform::FlushOutputQuietly();
}

BatchEnd RunInOwnWindow(const std::string& batchPath, const std::string& workingDirectory)
{
    platform::ShellStart batch = platform::StartThroughShell(batchPath, workingDirectory);
    if (!batch.accepted) {
        WriteLine("无法执行批处理文件: " + batchPath);
        return BatchEnd::NotRun;
    }
    WriteLine("命令正在执行...");
    ShowProgress();
    platform::Pause(kStartPauseMs);
    if (!batch.process) {
        WriteLine("无法等待批处理结束，请在其窗口中查看结果");
        return BatchEnd::NotRun;
    }
    const DWORD exitCode = platform::WaitForProcess(batch.process);
    batch.process.reset();
    return ReportEnd(exitCode);
}

// Each line goes out as it comes: the batch's lines are the run's progress.
void RelayLine(const std::string& line, unsigned codePage)
{
    try {
        platform::WriteUnicodeLine(L"  " + DecodeOutputLine(line, codePage));
        platform::FlushOutput();
    } catch (const platform::EInOutError&) {
        // Standard output went away (its reader ended). The log has the line
        // all the same, and the batch must not block on a pipe that nobody
        // reads: relaying goes on until it ends. The failure stays with
        // standard output and ends the run at the next line, after the batch.
    }
}

// Relays every line the batch prints, as it arrives, until its output is over.
void RelayOutput(platform::TPipedProcess& batch)
{
    const unsigned codePage = platform::ConsoleOutputCodePage();
    TOutputLines lines;
    while (const std::optional<std::string> bytes = batch.ReadOutput())
        for (const std::string& line : lines.Add(*bytes)) RelayLine(line, codePage);
    if (const std::optional<std::string> last = lines.Finish()) RelayLine(*last, codePage);
}

BatchEnd RunWithoutWindow(const std::string& batchPath, const std::string& workingDirectory)
{
    // Whatever the Python version and the code pages, what Python and pip
    // print then reaches the pipe as UTF-8.
    platform::SetEnvironmentString("PYTHONIOENCODING", "utf-8");
    const std::string interpreter = CommandInterpreter();
    // cmd takes off the outer pair of quotes and runs the rest, the path in
    // its own quotes, whatever the path holds.
    const std::string commandLine = "\"" + interpreter + "\" /d /c \"\"" + batchPath + "\"\"";
    DWORD exitCode = 0;
    {
        platform::TPipedProcess batch(interpreter, commandLine, workingDirectory);
        if (!batch.Started()) {
            WriteLine("无法执行批处理文件: " + batchPath);
            return BatchEnd::NotRun;
        }
        WriteLine("命令正在执行...");
        ShowProgress();
        platform::Pause(kStartPauseMs);
        RelayOutput(batch);
        exitCode = platform::WaitForProcess(batch.Process());
    }
    return ReportEnd(exitCode);
}

}  // namespace

BatchEnd ExecuteCommands(const std::string& commands, const std::string& workingDirectory, BatchWindow window)
{
    const std::string directory = BatchDirectory();
    const std::string batchPath = directory + kBatchName;
    const platform::UniqueFile heldBatch = WriteBatchFile(directory, commands);

    // cmd would otherwise look in its current directory before PATH for
    // python.exe and pip, and run whatever lies there as administrator.
    platform::SetEnvironmentString("NoDefaultCurrentDirectoryInExePath", "1");
    return window == BatchWindow::Own ? RunInOwnWindow(batchPath, workingDirectory)
                                      : RunWithoutWindow(batchPath, workingDirectory);
}
