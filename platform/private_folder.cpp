#include "platform/private_folder.h"

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/handles.h"

#include <windows.h>

#include <sddl.h>

namespace platform {
namespace {

// SYSTEM and the administrators, inherited by what is made inside: TEMP
// may be C:\Windows\Temp, where any user may create files.
constexpr wchar_t kAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace

TPrivateFolder::TPrivateFolder()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccess, SDDL_REVISION_1, &descriptor, nullptr))
        RaiseInOutError(GetLastError());
    const UniqueLocalMemory owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const std::wstring temp = TempDirectory();
    // A name someone made first is never used: the folder must be new to be ours.
    const unsigned seed = GetCurrentProcessId() * 2654435761u + GetTickCount();
    constexpr unsigned kAttempts = 64;
    for (unsigned attempt = 0;; ++attempt) {
        wchar_t name[24];
        wsprintfW(name, L"pysetup-%08X", seed + attempt * 40503u);
        if (CreateDirectoryW((temp + name).c_str(), &attributes)) {
            path_ = temp + name;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt + 1 == kAttempts) RaiseInOutError(error);
    }
}

TPrivateFolder::~TPrivateFolder()
{
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
}

std::wstring TPrivateFolder::WriteFile(const std::wstring& name, std::string_view bytes)
{
    std::wstring path = path_ + L'\\' + name;
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseInOutError(GetLastError());
    files_.push_back(path);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) RaiseInOutError(GetLastError());
        bytes.remove_prefix(written);
    }
    if (!CloseHandle(file.release())) RaiseInOutError(GetLastError());
    return path;
}

}  // namespace platform
