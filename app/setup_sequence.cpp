#include "app/setup_sequence.h"

#include "app/batch_runner.h"
#include "app/setup_script.h"
#include "platform/ansi_text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "registration/install_locator.h"
#include "registration/system_path.h"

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

// A ";" would split the directory into two entries of Path, and cmd and
// program search read a '"' differently.
bool IsOneEntry(const std::string& directory)
{
    return directory.find_first_of(";\"") == std::string::npos;
}

// Registers one directory in the machine Path; returns its absolute form,
// or "" when it was refused.
std::string RegisterDirectory(const std::string& directory, Registration& registration)
{
    const std::string absolute = platform::FullPathName(directory);
    if (absolute.empty()) {
        WriteLine("路径过长，未添加到PATH中: " + directory);
        registration.complete = false;
        return {};
    }
    if (!IsOneEntry(absolute)) {
        WriteLine("路径含有分号或引号，未添加到PATH中: " + absolute);
        registration.complete = false;
        return {};
    }
    if (!AddToSystemPath(absolute)) registration.complete = false;
    registration.accepted.push_back(absolute);
    return absolute;
}

// Registers the installation directory and its Scripts directory.
Registration RegisterDirectories()
{
    Registration registration;
    registration.complete = true;
    registration.installDirectory = RegisterDirectory(PythonInstallDir, registration);
    RegisterDirectory(PythonInstallDir + "\\Scripts", registration);
    return registration;
}

}  // namespace

bool RunSetup()
{
    PythonInstallDir = FindPythonInstallPath();
    if (platform::EndsWithBackslash(PythonInstallDir)) PythonInstallDir.pop_back();
    WriteLine("Python 安装目录: " + PythonInstallDir);

    Registration registration;
    if (PythonInstallDir.empty())
        WriteLine("未找到已注册的 Python 安装，PATH 未修改");
    else
        registration = RegisterDirectories();

    bool batchSucceeded = false;
    try {
        // The machine Path reaches only programs started after the
        // broadcast; the batch inherits this process's PATH instead.
        platform::PrependToProcessPath(registration.accepted);
        // Never the directory the tool was started from (often Downloads):
        // cmd and "python -m" would pick up programs lying there.
        const std::string workingDirectory = registration.installDirectory.empty()
                                                 ? platform::SystemDirectory()
                                                 : registration.installDirectory;
        batchSucceeded = ExecuteCommands(SetupCommands, workingDirectory);
    } catch (const platform::Exception& failure) {
        WriteLine("执行过程中发生错误: " + failure.Message());
    }

    WriteLine("配置完成，按Enter退出...");
    platform::ReadLine();
    return registration.complete && batchSucceeded;
}
