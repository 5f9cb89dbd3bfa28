#include "app/batch_runner.h"

#include "platform/ansi_text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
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

}  // namespace

bool ExecuteCommands(const std::string& commands, const std::string& workingDirectory)
{
    const std::string directory = BatchDirectory();
    const std::string batchPath = directory + kBatchName;
    const platform::UniqueFile heldBatch = WriteBatchFile(directory, commands);

    // cmd would otherwise look in its current directory before PATH for
    // python.exe and pip, and run whatever lies there as administrator.
    platform::SetEnvironmentString("NoDefaultCurrentDirectoryInExePath", "1");
    platform::ShellStart batch = platform::StartThroughShell(batchPath, workingDirectory);
    if (!batch.accepted) {
        WriteLine("无法执行批处理文件: " + batchPath);
        return false;
    }
    WriteLine("命令正在执行...");
    platform::Pause(kStartPauseMs);
    if (!batch.process) {
        WriteLine("无法等待批处理结束，请在其窗口中查看结果");
        return false;
    }
    const DWORD exitCode = platform::WaitForProcess(batch.process);
    batch.process.reset();
    WriteLine("等待命令执行完成后继续");
    if (exitCode != 0) {
        WriteLine("批处理未成功完成，退出代码: " + std::to_string(exitCode));
        return false;
    }
    return true;
}
