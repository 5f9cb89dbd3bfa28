// A top-level window of the test's own that counts the WM_SETTINGCHANGE
// broadcasts naming "Environment" that reach it, and can act on each
// before the broadcast returns to its sender.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace test_support {

class BroadcastListener {
public:
    // `onEnvironmentChange` runs on the window's thread for each such
    // broadcast; the sender waits for it.
    explicit BroadcastListener(std::function<void()> onEnvironmentChange = {});
    ~BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    int EnvironmentChanges() const { return count_.load(); }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI Start(void* self);
    void Pump();

    std::function<void()> onEnvironmentChange_;
    std::atomic<int> count_{0};
    std::atomic<DWORD> threadId_{0};
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;  // a plain Win32 thread: the win32 thread model has no std::thread
};

}  // namespace test_support
