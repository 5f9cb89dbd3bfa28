#include "app/setup_sequence.h"

#include "app/batch_runner.h"
#include "app/exit_codes.h"
#include "app/python_choice.h"
#include "app/python_installer.h"
#include "app/python_register.h"
#include "app/setup_script.h"
#include "app/marker_environment.h"
#include "packages/installed_packages.h"
#include "packages/package_check.h"
#include "platform/ansi_text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/machine_lock.h"
#include "platform/private_folder.h"
#include "registration/install_locator.h"
#include "registration/system_path.h"

#include <windows.h>

#include <optional>
#include <vector>

using platform::WriteLine;

std::string PythonInstallDir;

namespace {

// What the Path steps did with the installation's two directories.
struct Registration {
    std::vector<std::string> accepted;  // absolute forms, the batch's search path
    std::string installDirectory;       // absolute; "" when it was refused
    bool complete = false;              // both are entries of the machine Path
};

enum class Installation {
    Found,
    NoneRegistered,  // the locator found none: Path is left alone and no batch runs
    NotFoundAsNamed,  // the /python one is not there: the run does nothing more
    InstallerEnded,  // the installer's outcome (or a dry run's word on it) ends the run
};

// The absolute form of a directory, "" when it is too long for a full path.
std::string AbsoluteDirectory(const std::string& directory)
{
    const std::string absolute = platform::FullPathName(directory);
    // Wine gives a drive's current directory ("D:") with a final backslash.
    return platform::EndsWithBackslash(directory) ? absolute : platform::WithoutTrailingBackslash(absolute);
}

// Locates the installation, or takes the one options.python names, and
// reports it. With `installerCode` (a run that may install), the installer
// runs when there is none, and its outcome is kept there.
Installation LocateInstallation(const RunOptions& options, int* installerCode = nullptr)
{
    const std::optional<std::string>& python = options.python;
    std::optional<std::string> located = python ? ChosenInstallPath(*python) : FindPythonInstallPath();
    if (installerCode && options.installer) {
        // A registration whose folder is gone counts as none.
        if (located && !platform::WithoutTrailingBackslash(*located).empty() && !DirectoryIsMissing(*located)) {
            WriteLine("已找到 Python，不运行安装程序");
        } else if (options.whatIf) {
            // Where it would install is known only once it has.
            WriteLine("将运行 Python 安装程序: " + platform::WideToAnsi(options.installer->file));
            return Installation::InstallerEnded;
        } else {
            const InstalledPython installed = InstallPython(*options.installer, python);
            *installerCode = installed.exitCode;
            if (installed.installPath.empty()) return Installation::InstallerEnded;
            located = installed.installPath;
        }
    }
    if (!located) {
        WriteLine("未找到指定的 Python: " + *python);
        return Installation::NotFoundAsNamed;
    }
    PythonInstallDir = platform::WithoutTrailingBackslash(*located);
    WriteLine("Python 安装目录: " + PythonInstallDir);
    if (!PythonInstallDir.empty()) return Installation::Found;
    WriteLine("未找到已注册的 Python 安装，PATH 未修改");
    return Installation::NoneRegistered;
}

// The absolute form of a directory for the machine Path, or "" when it
// cannot be one entry there: too long for a full path, or holding a ";"
// (which would split it in two) or a '"' (which cmd and program search
// read differently).
std::string PathEntryFor(const std::string& directory)
{
    const std::string absolute = AbsoluteDirectory(directory);
    if (absolute.empty()) {
        WriteLine("路径过长，未添加到PATH中: " + directory);
        return {};
    }
    if (absolute.find_first_of(";\"") != std::string::npos) {
        WriteLine("路径含有分号或引号，未添加到PATH中: " + absolute);
        return {};
    }
    return absolute;
}

// A directory below an installation's. "D:" alone is the current directory
// on drive D: its Scripts is "D:Scripts", not the root's.
std::string Subdirectory(const std::string& installation, const char* name)
{
    const bool driveAlone = installation.size() == 2 && installation[1] == ':';
    return installation + (driveAlone ? "" : "\\") + name;
}

std::string ScriptsDirectory(const std::string& installation)
{
    return Subdirectory(installation, "Scripts");
}

// Registers the absolute form of a directory in the machine Path; none
// when it was refused ("").
void RegisterEntry(const std::string& absolute, TSystemPath& path, Registration& registration)
{
    if (absolute.empty()) {
        registration.complete = false;
        return;
    }
    if (!path.Add(absolute)) registration.complete = false;
    registration.accepted.push_back(absolute);
}

// Registers the installation directory and its Scripts directory; neither
// when the installation directory is not there: a registration left behind
// by a removed installation would otherwise put a directory on the machine
// Path that any user may later create under C:\ and fill with programs
// every service then finds.
Registration RegisterDirectories(bool whatIf)
{
    TSystemPath path(whatIf);
    Registration registration;
    const std::string directory = PathEntryFor(PythonInstallDir);
    if (!directory.empty() && DirectoryIsMissing(directory)) {
        WriteLine("目录不存在，未添加到PATH中: " + directory);
        return registration;
    }
    registration.complete = true;
    RegisterEntry(directory, path, registration);
    RegisterEntry(PathEntryFor(ScriptsDirectory(PythonInstallDir)), path, registration);
    registration.installDirectory = directory;
    if (!directory.empty()) path.WarnAboutEarlierPython(directory);
    return registration;
}

// Runs the setup script; how it ended.
BatchEnd RunSetupScript(const Registration& registration, PackageSource source, BatchWindow window,
                        const PipConfigFolder& pipConfig)
{
    try {
        // pip reads its machine-wide configuration on every line: the folder
        // is made ours before any user can make it theirs.
        if (pipConfig.missing) {
            const std::string refusal = MakePipConfigFolder(pipConfig.path);
            if (!refusal.empty()) {
                WriteLine(refusal);
                return BatchEnd::NotRun;
            }
        }
        // pip reads a file's requirements from a copy that only the
        // administrators can change, removed once the batch has ended.
        std::optional<platform::TPrivateFolder> copyFolder;
        if (!source.requirements.empty())
            source.requirementsCopy = copyFolder.emplace().WriteFile(L"requirements.txt", RequirementsCopy(source));
        // The machine Path reaches only programs started after the
        // broadcast; the batch inherits this process's PATH instead.
        platform::PrependToProcessPath(registration.accepted);
        // Never the current directory the tool was started in (often Downloads):
        // cmd and "python -m" would pick up programs lying there.
        return ExecuteCommands(SetupScript(source), registration.installDirectory, window);
    } catch (const platform::Exception& failure) {
        WriteLine("执行过程中发生错误: " + failure.Message());
        return BatchEnd::NotRun;
    }
}

// Writes one line for each package the installation must hold (a file's,
// as far as their markers apply to it, or the built-in set), from what its
// site-packages holds now, then one for each requirement of theirs that is
// not met; true when every one is there as asked and nothing they require
// is lacking. With `report`, what the lines say is kept there as well.
bool ReportPackages(const RunOptions& options, CheckReport* report = nullptr)
{
    const MarkerEnvironment environment = InstallationEnvironment(PythonInstallDir);
    const std::vector<Requirement> packages = options.fileRequirements.empty()
                                                  ? options.packages
                                                  : CheckedRequirements(options.fileRequirements, environment);
    // Absolute, as the batch saw it: an InstallPath may be relative.
    const std::wstring relative = platform::AnsiToWide(Subdirectory(PythonInstallDir, "Lib\\site-packages"));
    const std::wstring absolute = platform::FullPathName(relative);
    const std::wstring sitePackages = absolute.empty() ? relative : absolute;
    TSitePackages installed(sitePackages);
    std::vector<PackageVerdict> verdicts = CheckPackages(packages, FindRequired(packages, installed));
    const auto write = [](const std::string& line) {
        platform::WriteUnicodeLine(platform::CodePageToWide(line, CP_UTF8));
    };
    for (const PackageVerdict& verdict : verdicts) write(PackageLine(verdict));
    std::vector<DependencyFault> lacking = DependencyFaults(verdicts, installed, environment);
    for (const DependencyFault& fault : lacking) write(DependencyLine(fault));
    const bool ready = AllInstalled(verdicts) && lacking.empty();
    if (report) {
        const std::string& version =
            environment.python_full_version.empty() ? environment.python_version : environment.python_full_version;
        if (!version.empty()) report->pythonVersion = version;
        report->packages = std::move(verdicts);
        report->dependencies = std::move(lacking);
    }
    return ready;
}

// Says whether `directory` is an entry of the machine Path, in its absolute
// form; true when it is.
bool ReportPresence(const std::string& directory, CheckReport& report)
{
    const std::string absolute = AbsoluteDirectory(directory);
    const bool present = !absolute.empty() && SystemPathHasEntry(absolute);
    const std::string shown = absolute.empty() ? directory : absolute;
    WriteLine((present ? "已在PATH中: " : "不在PATH中: ") + shown);
    report.path.push_back({shown, present});
    return present;
}

void SayWaiting()
{
    WriteLine("另一个 pysetup 正在运行，等待它结束...");
    // Seen at once also through a pipe: the run may wait a long time.
    platform::FlushOutput();
}

// Everything a run does to the machine: the installation's directories on
// Path, the setup script and what follows it.
int SetUpMachine(RunOptions& options)
{
    if (options.whatIf && !options.pipConfig.refusal.empty()) {
        WriteLine(options.pipConfig.refusal);
        return kRefused;
    }
    if (options.registerDirectory) {
        const RegisteredRuntime registered = RegisterRuntime(*options.registerDirectory, options.whatIf);
        if (registered.exitCode != 0) return registered.exitCode;
        // From here on exactly as /python DIR.
        options.python = registered.directory;
        options.source.ensurePip = registered.needsPip;
    }
    int installerCode = 0;
    const Installation installation = LocateInstallation(options, &installerCode);
    if (installation == Installation::InstallerEnded) return installerCode;
    if (installation != Installation::Found) return kUndone;
    const Registration registration = RegisterDirectories(options.whatIf);
    bool done = registration.complete;
    // Without an installation directory the batch would run, elevated,
    // whatever python and pip come first on the PATH this process inherited.
    const bool batchRuns = !registration.installDirectory.empty();
    if (batchRuns && options.whatIf && options.pipConfig.missing)
        WriteLine("将创建 pip 的全局配置目录: " + platform::WideToAnsi(options.pipConfig.path));
    if (batchRuns && !options.whatIf) {
        const BatchEnd end = RunSetupScript(registration, options.source,
                                            options.unattended ? BatchWindow::None : BatchWindow::Own,
                                            options.pipConfig);
        // What the batch left is judged only once it has ended.
        const bool packagesReady = end != BatchEnd::NotRun && ReportPackages(options);
        done = done && end == BatchEnd::Succeeded && packagesReady;
    }
    return done ? installerCode : kUndone;
}

bool RemoveFromMachine(const std::optional<std::string>& directory, const RunOptions& options)
{
    bool complete = directory || LocateInstallation(options) == Installation::Found;
    if (complete) {
        TSystemPath path(options.whatIf);
        const std::string base = directory ? *directory : PythonInstallDir;
        for (const std::string& each : {base, ScriptsDirectory(base)}) {
            const std::string absolute = PathEntryFor(each);
            if (absolute.empty() || !path.Remove(absolute)) complete = false;
        }
    }
    // Path first: a registration gone while its entries stay would leave a
    // folder on Path that nothing accounts for.
    if (directory && options.unregister)
        complete = UnregisterRuntime(AbsoluteDirectory(*directory), options.whatIf) && complete;
    return complete;
}

// A check changed nothing: its prompt says the check, not the setup, is complete.
void ClosingPrompt(const RunOptions& options, const char* prompt = "配置完成，按Enter退出...")
{
    if (options.quiet) return;
    WriteLine(prompt);
    platform::ReadLine();
}

// One run at a time changes the machine: the lock is taken before Path is
// read and held until `work`, all the run does to the machine, is over. A
// dry run changes nothing and waits for nobody.
template <typename Work>
auto ChangeMachine(const RunOptions& options, Work work)
{
    decltype(work()) done{};
    {
        std::optional<platform::TMachineLock> lock;
        if (!options.whatIf) lock.emplace(&SayWaiting);
        done = work();
    }
    // Not under the lock: a prompt left open must not hold up other runs.
    ClosingPrompt(options);
    return done;
}

}  // namespace

int RunSetup(RunOptions options)
{
    return ChangeMachine(options, [&] { return SetUpMachine(options); });
}

bool RunRemoval(const std::optional<std::string>& directory, const RunOptions& options)
{
    return ChangeMachine(options, [&] { return RemoveFromMachine(directory, options); });
}

CheckReport RunCheck(RunOptions options)
{
    CheckReport report;
    bool registered = true;
    if (options.registerDirectory) {
        registered = ReportRuntimeRegistered(*options.registerDirectory);
        options.python = platform::WideToAnsi(*options.registerDirectory);
    }
    report.found = LocateInstallation(options) == Installation::Found;
    if (report.found) {
        report.pythonDirectory = PythonInstallDir;
        bool ready = ReportPresence(PythonInstallDir, report);
        ready = ReportPresence(ScriptsDirectory(PythonInstallDir), report) && ready;
        report.ready = ReportPackages(options, &report) && ready;
    }
    report.ready = report.ready && registered;
    ClosingPrompt(options, "检查完成，按Enter退出...");
    return report;
}
