// Does nothing, but imports what pysetup.exe imports (user32 for the
// broadcast, shell32 for the shell start): the cost of loading them.
#include <windows.h>
#include <shellapi.h>

int main(int argc, char**)
{
    if (argc > 99) {
        SHELLEXECUTEINFOA info = {};
        ShellExecuteExA(&info);
        SendMessageTimeoutA(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 0, nullptr);
    }
    return 0;
}
