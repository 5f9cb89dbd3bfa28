#include "platform/file_security.h"

#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/folder_reading.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

namespace platform {

UniqueLocalMemory ReadOwnerAndDacl(const std::wstring& path, DWORD* error)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                               nullptr, &dacl, nullptr, &descriptor);
    if (error) *error = status;
    return UniqueLocalMemory(status == ERROR_SUCCESS ? descriptor : nullptr);
}

UniqueLocalMemory ReadOwnerAndDacl(const std::string& path)
{
    return ReadOwnerAndDacl(AnsiToWide(path));
}

std::wstring FolderAbove(const std::wstring& path)
{
    // Nothing is above the root: "X:\" or "\\server\share".
    size_t root = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' ? 3 : 0;
    if (path.compare(0, 2, L"\\\\") == 0) root = std::min(path.find(L'\\', path.find(L'\\', 2) + 1), path.size());
    const size_t cut = path.find_last_of(L'\\');
    if (path.size() <= root || cut == std::wstring::npos) return {};
    return path.substr(0, std::max(cut, root));
}

std::vector<SecuredEntry> ReadSecurityToRoot(const std::wstring& absolute, bool filesInside)
{
    std::vector<SecuredEntry> entries;
    const auto read = [&entries](const std::wstring& path, Place place) {
        SecuredEntry entry;
        entry.path = path;
        entry.place = place;
        entry.descriptor = ReadOwnerAndDacl(path, &entry.error);
        entries.push_back(std::move(entry));
    };
    read(absolute, Place::Location);
    if (filesInside)
        for (const DirectoryEntry& inside : ListDirectory(absolute))
            if (!inside.directory) read(absolute + L'\\' + inside.name, Place::InsideIt);
    Place place = Place::FolderOfIt;
    for (std::wstring folder = FolderAbove(absolute); !folder.empty(); folder = FolderAbove(folder)) {
        read(folder, place);
        place = Place::FurtherUp;
    }
    return entries;
}

std::vector<BYTE> RunningAccount()
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) RaiseLastError("OpenProcessToken");
    const UniqueHandle token(opened);
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size)) RaiseLastError("GetTokenInformation");
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::string AccountName(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        return WideToAnsi(domain[0] ? std::wstring(domain) + L'\\' + name : std::wstring(name));
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "?";
    const UniqueLocalMemory owned(text);
    return WideToAnsi(text);
}

bool CreateFolderWithAccess(const std::wstring& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        RaiseInOutError(GetLastError());
    const UniqueLocalMemory owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    RaiseInOutError(error);
}

}  // namespace platform
