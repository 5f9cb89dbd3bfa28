#include "platform/file_security.h"

#include "platform/ansi_text.h"

#include <aclapi.h>

namespace platform {

UniqueLocalMemory ReadOwnerAndDacl(const std::string& path)
{
    return ReadOwnerAndDacl(AnsiToWide(path));
}

UniqueLocalMemory ReadOwnerAndDacl(const std::wstring& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                               nullptr, &dacl, nullptr, &descriptor);
    return UniqueLocalMemory(status == ERROR_SUCCESS ? descriptor : nullptr);
}

}  // namespace platform
