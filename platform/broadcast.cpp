#include "platform/broadcast.h"

#include <windows.h>

namespace platform {

void AnnounceEnvironmentChange() noexcept
{
    char area[] = "Environment";
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                        SMTO_ABORTIFHUNG, 5000, &answer);
}

}  // namespace platform
