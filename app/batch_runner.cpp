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

std::string BatchPath()
{
    std::string directory = platform::GetEnvironmentString("TEMP");
    // Without TEMP this gives "\command.cmd": the root of the current drive.
    if (!platform::EndsWithBackslash(directory)) directory += '\\';
    return directory + kBatchName;
}

void WriteBatchFile(const std::string& path, const std::string& commands)
{
    // The ANSI file calls take no longer paths; refuse it as they would.
    if (path.size() >= platform::kMaxPath) platform::RaiseInOutError(ERROR_FILENAME_EXCED_RANGE);
    platform::TTextFile file(path);
    file.Write(commands);
    file.Write("\r\n");
    file.Close();
}

}  // namespace

void ExecuteCommands(const std::string& commands)
{
    const std::string batchPath = BatchPath();
    WriteBatchFile(batchPath, commands);

    platform::ShellStart batch = platform::StartThroughShell(batchPath);
    if (!batch.accepted) {
        WriteLine("无法执行批处理文件: " + batchPath);
        return;
    }
    WriteLine("命令正在执行...");
    platform::Pause(kStartPauseMs);
    if (!batch.process) {
        WriteLine("无法等待批处理结束，请在其窗口中查看结果");
        return;
    }
    platform::WaitForProcess(batch.process);
    batch.process.reset();
    WriteLine("等待命令执行完成后继续");
}
