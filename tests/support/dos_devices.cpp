#include "support/dos_devices.h"

#include "support/gbk.h"

#include <windows.h>

#include <cstdlib>

namespace test_support {

DosDevices::DosDevices()
{
    // Wine puts the prefix in the environment as "\??\Z:\...".
    const char* prefix = std::getenv("WINECONFIGDIR");
    if (prefix && std::string(prefix).rfind("\\??\\", 0) == 0) root_ = Wide(prefix + 4) + L"\\dosdevices";
}

DosDevices::~DosDevices()
{
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) RemoveDirectoryW(made->c_str());
}

bool DosDevices::Make(const std::wstring& relative)
{
    if (root_.empty()) return false;
    for (size_t end = 0; end != std::wstring::npos;) {
        end = relative.find(L'\\', end + 1);
        const std::wstring path = root_ + L"\\" + relative.substr(0, end);
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
        made_.push_back(path);
    }
    return true;
}

wchar_t DosDevices::FreeDrive() const
{
    for (wchar_t letter = L'y'; letter > L'c'; --letter)
        if (GetFileAttributesW((root_ + L"\\" + letter + L":").c_str()) == INVALID_FILE_ATTRIBUTES) return letter;
    return 0;
}

}  // namespace test_support
