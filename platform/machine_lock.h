// The machine-wide lock that lets one run at a time change the machine.
#pragma once

#include "platform/handles.h"

namespace platform {

// A mutex in the global namespace, so that runs in every session meet (a
// service's, a deployment engine's, each user's). Its name carries no
// version: runs of every version exclude each other.
extern const wchar_t kMachineLockName[];

class TMachineLock {
public:
    // Takes the lock, waiting for as long as another process holds it, or
    // holds the name as another object or one we may not open; calls
    // `beforeWaiting` once, before the first wait. A lock whose holder ended
    // without releasing it is taken at once. Raises Exception when the lock
    // can be neither made nor waited for.
    explicit TMachineLock(void (*beforeWaiting)());
    ~TMachineLock();

    TMachineLock(const TMachineLock&) = delete;
    TMachineLock& operator=(const TMachineLock&) = delete;

private:
    UniqueHandle mutex_;
};

}  // namespace platform
