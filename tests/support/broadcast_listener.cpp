#include "support/broadcast_listener.h"

#include <cstring>
#include <stdexcept>

namespace test_support {

BroadcastListener::BroadcastListener()
{
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread(&BroadcastListener::Pump, this, ready);
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
}

BroadcastListener::~BroadcastListener()
{
    PostThreadMessageA(threadId_.load(), WM_QUIT, 0, 0);
    thread_.join();
}

LRESULT CALLBACK BroadcastListener::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
    if (message == WM_SETTINGCHANGE && lParam != 0 &&
        std::strcmp(reinterpret_cast<const char*>(lParam), "Environment") == 0) {
        auto* self = reinterpret_cast<BroadcastListener*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) ++self->count_;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void BroadcastListener::Pump(HANDLE ready)
{
    threadId_ = GetCurrentThreadId();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = &BroadcastListener::WindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "pysetup-test-broadcast-listener";
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    // A real top-level window: message-only windows get no broadcasts.
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "listener", WS_OVERLAPPED, 0, 0,
                                  10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before `ready`
    SetEvent(ready);
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(window);
}

}  // namespace test_support
