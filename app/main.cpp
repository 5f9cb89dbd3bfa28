#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/json_report.h"
#include "app/package_source.h"
#include "app/pip_config_folder.h"
#include "app/python_choice.h"
#include "app/setup_sequence.h"
#include "platform/ansi_text.h"
#include "platform/append_file.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/failure_report.h"
#include "platform/library_search.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

void WriteUsage(void (*write)(const std::string&))
{
    for (const std::string& line : UsageLines()) write(line);
}

// `lines`: with /json, what the run's lines said (UTF-8), for its object.
int Run(const CommandLine& line, PackageSourceChoice choice, PipConfigFolder pipConfig,
        const std::vector<std::string>& lines)
{
    if (line.help) {
        WriteUsage(platform::WriteLine);
        return 0;
    }
    if (line.version) {
        platform::WriteLine(std::string("pysetup ") + ProgramVersion);
        return 0;
    }
    // A listing changes nothing and waits for nobody: the run's options do not apply.
    if (line.list) {
        WriteRegisteredPythons();
        if (line.json) platform::WriteOutput(ListJson(RegistrationRows()) + "\r\n");
        return 0;
    }
    if (!choice.notice.empty()) platform::WriteLine(choice.notice);
    RunOptions options;
    // Whoever reads a structure is a program: nobody is there to press Enter.
    options.quiet = line.quiet || line.json;
    options.whatIf = line.whatIf;
    options.source = std::move(choice.source);
    options.fileRequirements = std::move(choice.requirements);
    options.pipConfig = std::move(pipConfig);
    // The administrator reads the list, then takes its pin from this line.
    if (line.check && line.requirements) platform::WriteLine("软件包清单 SHA-256: " + choice.requirementsSha256);
    if (line.python) options.python = platform::WideToAnsi(*line.python);
    if (line.installer) options.installer = InstallerChoice{*line.installer, line.installerSha256, line.logFile};
    // Nobody watches a run that waits for no Enter or keeps a log: what the
    // batch prints belongs in the run's own output and log.
    options.unattended = options.quiet || line.logFile.has_value();
    if (line.check) {
        const CheckReport report = RunCheck(options);
        const int exitCode = report.ready ? 0 : kUndone;
        if (line.json) platform::WriteOutput(CheckJson(report, exitCode, lines) + "\r\n");
        return exitCode;
    }
    if (line.whatIf) platform::SetLinePrefix("[预演] ");
    if (!line.remove) return RunSetup(options);
    std::optional<std::string> directory;
    if (line.removeDirectory) directory = platform::WideToAnsi(*line.removeDirectory);
    return RunRemoval(directory, options) ? 0 : kUndone;
}

// Everything the program does, up to its exit code; what it wrote to
// standard output may still be buffered.
int Start(std::unique_ptr<platform::TAppendFile>& log, std::vector<std::string>& lines)
{
    // Nothing is read or changed before the whole command line is understood.
    const CommandLine line = ParseCommandLine(platform::CommandLineArguments());
    if (!line.error.empty()) {
        platform::WriteToStandardError(line.error + "\r\n");
        WriteUsage([](const std::string& text) { platform::WriteToStandardError(text + "\r\n"); });
        return kRefused;
    }
    // Asking for the usage or the version is no run: no log is kept.
    const bool running = !line.help && !line.version;
    // The package source is judged only where a batch is written: an
    // uninstall must not fail on a share that is gone by then. A bad
    // value is no bad form: its line says what is wrong, no usage.
    // A check writes no batch either; it reads the requirements file it
    // checks against.
    const bool writesBatch = running && !line.list && !line.remove && !line.whatIf && !line.check;
    const bool checksAgainstFile = running && !line.list && line.check && line.requirements;
    PackageSourceChoice choice = writesBatch        ? ChoosePackageSource(line)
                                 : checksAgainstFile ? ChooseRequirementsToCheck(line)
                                                     : PackageSourceChoice{};
    // pip's machine-wide configuration is read wherever a batch runs; a dry
    // run says what would come of it.
    PipConfigFolder pipConfig;
    if (choice.refusal.empty() && running && !line.list && !line.remove && !line.check) {
        pipConfig = JudgePipConfigFolder();
        if (writesBatch) choice.refusal = pipConfig.refusal;
    }
    if (!choice.refusal.empty()) {
        platform::WriteToStandardError(choice.refusal + "\r\n");
        return kRefused;
    }
    if (line.logFile && running) {
        try {
            log = std::make_unique<platform::TAppendFile>(*line.logFile);
        } catch (const platform::EInOutError& failure) {
            platform::WriteToStandardError("无法打开日志文件 " + platform::WideToAnsi(*line.logFile) + ": " +
                                           platform::SystemMessage(failure.ErrorCode()) + "\r\n");
            return kRefused;
        }
        log->Write(platform::LocalTimestamp() + " pysetup " + ProgramVersion + "\r\n");
    }
    // The log is read on other machines, so it is UTF-8; a structure
    // written at the end holds the lines instead of standard output.
    if (line.json) platform::KeepLinesOffStandardOutput(true);
    if (log || line.json)
        platform::CopyLinesTo([&log, &lines, json = line.json](const std::string& utf8Line) {
            if (log) log->Write(utf8Line + "\r\n");
            if (json) lines.push_back(utf8Line);
        });
    return Run(line, std::move(choice), std::move(pipConfig), lines);
}

}  // namespace

int main()
{
    // Before anything can load a DLL by name on our behalf.
    platform::RestrictLibrarySearchToSystem();

    std::unique_ptr<platform::TAppendFile> log;
    std::vector<std::string> lines;
    int exitCode = 1;
    try {
        const int outcome = Start(log, lines);
        // The last of standard output belongs to the run: when it cannot be
        // written, the run has failed, whatever it came to before.
        platform::FlushOutput();
        exitCode = outcome;
    } catch (const platform::Exception& failure) {
        platform::ReportUncaughtFailure(failure);
    } catch (const std::bad_alloc&) {
        platform::ReportUncaughtFailure("EOutOfMemory", "Out of memory");
    } catch (const std::exception& failure) {
        platform::ReportUncaughtFailure("Exception", failure.what());
    }
    if (log) log->Write(platform::ToUtf8("退出代码: " + std::to_string(exitCode), platform::kLineCodePage) + "\r\n");
    return exitCode;
}
