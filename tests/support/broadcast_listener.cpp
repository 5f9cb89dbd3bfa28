#include "support/broadcast_listener.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace test_support {

BroadcastListener::BroadcastListener(std::function<void()> onEnvironmentChange)
    : onEnvironmentChange_(std::move(onEnvironmentChange))
{
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &BroadcastListener::Start, this, 0, nullptr);
    if (!thread_) throw std::runtime_error("CreateThread failed");
    WaitForSingleObject(ready_, 10000);
    CloseHandle(ready_);
}

BroadcastListener::~BroadcastListener()
{
    PostThreadMessageA(threadId_.load(), WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

LRESULT CALLBACK BroadcastListener::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
    if (message == WM_SETTINGCHANGE && lParam != 0 &&
        std::strcmp(reinterpret_cast<const char*>(lParam), "Environment") == 0) {
        auto* self = reinterpret_cast<BroadcastListener*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) {
            ++self->count_;
            if (self->onEnvironmentChange_) self->onEnvironmentChange_();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI BroadcastListener::Start(void* self)
{
    static_cast<BroadcastListener*>(self)->Pump();
    return 0;
}

void BroadcastListener::Pump()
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
    SetEvent(ready_);
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(window);
}

}  // namespace test_support
