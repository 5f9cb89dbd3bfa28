#include "platform/machine_lock.h"

#include "platform/errors.h"

#include <sddl.h>

namespace platform {

const wchar_t kMachineLockName[] = L"Global\\pysetup-machine-change";

namespace {

// SYSTEM and the administrators only: an ordinary user can neither open
// the lock we made nor wait for it, so cannot hold it.
constexpr wchar_t kAccess[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr DWORD kRetryMs = 500;

// The lock, made or opened with the two rights a holder needs; nullptr with
// the error set when the name cannot be had.
HANDLE MakeOrOpen()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccess, SDDL_REVISION_1, &descriptor, nullptr))
        RaiseLastError("ConvertStringSecurityDescriptorToSecurityDescriptor");
    const UniqueLocalMemory owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    return CreateMutexExW(&attributes, kMachineLockName, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
}

}  // namespace

TMachineLock::TMachineLock(void (*beforeWaiting)())
{
    bool told = false;
    const auto aboutToWait = [&] {
        if (!told) beforeWaiting();
        told = true;
    };
    // Anyone may make the name first, as with any named object: as a mutex
    // that grants us our rights it is an ordinary lock; as one that does
    // not, or as another kind of object, it is waited out until it goes.
    // Either way it can delay a run, never change what the run does.
    for (;;) {
        mutex_.reset(MakeOrOpen());
        if (mutex_) break;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_HANDLE) RaiseLastError("CreateMutexEx");
        aboutToWait();
        Sleep(kRetryMs);
    }
    DWORD result = WaitForSingleObject(mutex_.get(), 0);
    if (result == WAIT_TIMEOUT) {
        aboutToWait();
        result = WaitForSingleObject(mutex_.get(), INFINITE);
    }
    // WAIT_ABANDONED: the holder ended without releasing it, and it is ours.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) RaiseLastError("WaitForSingleObject");
}

TMachineLock::~TMachineLock()
{
    ReleaseMutex(mutex_.get());
}

}  // namespace platform
