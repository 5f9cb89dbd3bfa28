#include "app/pip_config_folder.h"

#include "platform/environment.h"
#include "platform/file_security.h"
#include "registration/who_may_write.h"

#include <windows.h>

const wchar_t kPipConfigFolderAccess[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

namespace {

std::string Refusal(const std::wstring& folder)
{
    const WriteVerdict verdict = JudgeLocation(folder, LocationKind::ReadFolder);
    return verdict.safe ? std::string() : UnsafeLocationLine("pip 的全局配置目录普通用户可写: ", verdict);
}

}  // namespace

PipConfigFolder JudgePipConfigFolder()
{
    PipConfigFolder folder;
    folder.path = platform::ProgramDataDirectory() + L"\\pip";
    if (GetFileAttributesW(folder.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        folder.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!folder.missing) folder.refusal = Refusal(folder.path);
    return folder;
}

std::string MakePipConfigFolder(const std::wstring& folder)
{
    return platform::CreateFolderWithAccess(folder, kPipConfigFolderAccess) ? std::string() : Refusal(folder);
}
