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

// Registers the installation directory and its Scripts directory in the
// machine Path; returns the absolute forms of those that could be handed on.
std::vector<std::string> RegisterDirectories()
{
    std::vector<std::string> registered;
    for (const std::string& directory : {PythonInstallDir, PythonInstallDir + "\\Scripts"}) {
        const std::string absolute = platform::FullPathName(directory);
        if (absolute.empty()) {
            WriteLine("路径过长，未添加到PATH中: " + directory);
            continue;
        }
        AddToSystemPath(absolute);
        registered.push_back(absolute);
    }
    return registered;
}

}  // namespace

void RunSetup()
{
    PythonInstallDir = FindPythonInstallPath();
    if (platform::EndsWithBackslash(PythonInstallDir)) PythonInstallDir.pop_back();
    WriteLine("Python 安装目录: " + PythonInstallDir);

    std::vector<std::string> searchDirectories;
    if (PythonInstallDir.empty())
        WriteLine("未找到已注册的 Python 安装，PATH 未修改");
    else
        searchDirectories = RegisterDirectories();

    try {
        // The machine Path reaches only programs started after the
        // broadcast; the batch inherits this process's PATH instead.
        platform::PrependToProcessPath(searchDirectories);
        ExecuteCommands(SetupCommands);
    } catch (const platform::Exception& failure) {
        WriteLine("执行过程中发生错误: " + failure.Message());
    }

    WriteLine("配置完成，按Enter退出...");
    platform::ReadLine();
}
