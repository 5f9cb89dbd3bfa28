// A top-level window of the test's own that counts the WM_SETTINGCHANGE
// broadcasts naming "Environment" that reach it.
#pragma once

#include <windows.h>

#include <atomic>

namespace test_support {

class BroadcastListener {
public:
    BroadcastListener();
    ~BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    int EnvironmentChanges() const { return count_.load(); }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI Start(void* self);
    void Pump();

    std::atomic<int> count_{0};
    std::atomic<DWORD> threadId_{0};
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;  // a plain Win32 thread: the win32 thread model has no std::thread
};

}  // namespace test_support
