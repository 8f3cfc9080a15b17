#pragma once
// A counting semaphore (initial count 0, maximum 256) for waking waiting threads.

#include "Platform/Win32/KernelObjects.h"

class PlatformSemaphore
{
public:
    static constexpr long kInitialCount = 0;
    static constexpr long kMaximumCount = 256;

    // Creates the semaphore at once; a failed creation leaves no handle (see IsValid).
    PlatformSemaphore();
    ~PlatformSemaphore();
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // Releases one count; false when the count is at its maximum (the release is dropped)
    // or the semaphore could not be created.
    bool Signal();
    // Waits without time-out until a count is available and takes it. The wait is
    // alertable: when queued completion callbacks end it, the thread sleeps 1 ms and
    // waits again.
    void WaitForSignal();
    bool IsValid() const { return m_Semaphore != nullptr; }

    // The wait loop on a raw handle, as used by the class above.
    static void WaitForSignal(win32::Handle semaphore);

private:
    win32::Handle m_Semaphore;
};

class Semaphore : public PlatformSemaphore
{
};
