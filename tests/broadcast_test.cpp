// The change broadcast of a real run with a window present that has stopped
// answering. Windows counts a window as hung when its thread has read no
// message for 5 s and is not waiting for one; a sender that asks for it skips
// such a window instead of waiting 5 s for its answer.
#include "platform/handles.h"
#include "support/broadcast_listener.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

namespace {

using namespace test_support;

// A top-level window of our own on a thread that reads its messages once and
// then waits for an event, which is no wait for messages.
class HungWindow {
public:
    HungWindow()
    {
        thread_.reset(CreateThread(nullptr, 0, &HungWindow::Run, this, 0, nullptr));
        if (!thread_) throw std::runtime_error("CreateThread failed");
        WaitForSingleObject(ready_.get(), 10000);
    }
    ~HungWindow()
    {
        SetEvent(stop_.get());
        WaitForSingleObject(thread_.get(), INFINITE);
    }
    HungWindow(const HungWindow&) = delete;
    HungWindow& operator=(const HungWindow&) = delete;

    // True once the system counts the window as hung, which takes a little
    // over 5 s; false if it does not within `limitMs`.
    bool WaitUntilHung(DWORD limitMs) const
    {
        const ULONGLONG deadline = GetTickCount64() + limitMs;
        while (!IsHungAppWindow(window_) && GetTickCount64() < deadline) Sleep(20);
        return IsHungAppWindow(window_) != FALSE;
    }

private:
    static DWORD WINAPI Run(void* self)
    {
        auto& hung = *static_cast<HungWindow*>(self);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "pysetup-test-hung-window";
        RegisterClassA(&windowClass);  // fails harmlessly when already registered
        hung.window_ = CreateWindowExA(0, windowClass.lpszClassName, "hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                       nullptr, windowClass.hInstance, nullptr);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(hung.ready_.get());
        WaitForSingleObject(hung.stop_.get(), INFINITE);
        DestroyWindow(hung.window_);
        return 0;
    }

    // Made before the thread that uses them, and closed after it has ended.
    platform::UniqueHandle ready_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    platform::UniqueHandle stop_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    platform::UniqueHandle thread_;  // a plain Win32 thread: the win32 thread model has no std::thread
    HWND window_ = nullptr;
};

TEST_F(PysetupRunTest, WindowThatStoppedAnsweringDoesNotHoldUpTheRun)
{
    RegisterInstall(Wide(install_));
    HungWindow hung;
    ASSERT_TRUE(hung.WaitUntilHung(15000)) << "the window never counted as hung";
    BroadcastListener listener;

    const ChildRun run = RunChild(Options());

    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(listener.EnvironmentChanges(), 2) << "the windows that answer still hear of both changes";
    // The run is the one-second pause and a little more; waiting for the hung
    // window would add 5 s to each of the two broadcasts.
    const long long runMs = (static_cast<long long>(run.ended) - static_cast<long long>(run.created)) / 10000;
    EXPECT_LT(runMs, 1000 + 5000) << "the run took " << runMs << " ms";
}

}  // namespace
