/*
 * Wraps a Win32 semaphore whose count keeps a signal that arrives before the wait, so the wake-up
 * is not lost.
 */
#include "Runtime/Foundation/Threads/Semaphore.h"

PlatformSemaphore::PlatformSemaphore() : m_Semaphore(win32::CreateSemaphore(kInitialCount, kMaximumCount)) {}

PlatformSemaphore::~PlatformSemaphore()
{
    if (m_Semaphore)
        win32::CloseHandle(m_Semaphore);
}

bool PlatformSemaphore::Signal()
{
    return win32::ReleaseSemaphore(m_Semaphore, 1, nullptr);
}

void PlatformSemaphore::WaitForSignal()
{
    WaitForSignal(m_Semaphore);
}

void PlatformSemaphore::WaitForSignal(win32::Handle semaphore)
{
    for (;;)
    {
        const std::uint32_t result = win32::WaitForSingleObjectEx(semaphore, win32::kInfinite, true);
        // A wait ended by a callback has taken no count, so returning then would pass for a
        // signal.
        if (result != win32::kWaitIoCompletion)
            return; // signalled, or no semaphore to wait for
        win32::Sleep(1);
    }
}
