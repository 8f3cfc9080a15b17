/*
 * Ties a Win32 critical section to the object's lifetime; each Lock or successful TryLock needs
 * one Unlock from the same thread, before the object is destroyed.
 */
#include "Runtime/Foundation/Threads/PlatformMutex.h"

PlatformMutex::PlatformMutex()
{
    win32::InitializeCriticalSectionAndSpinCount(&m_CriticalSection, kSpinCount);
}

PlatformMutex::~PlatformMutex()
{
    win32::DeleteCriticalSection(&m_CriticalSection);
}

void PlatformMutex::Lock()
{
    win32::EnterCriticalSection(&m_CriticalSection);
}

void PlatformMutex::Unlock()
{
    win32::LeaveCriticalSection(&m_CriticalSection);
}

bool PlatformMutex::TryLock()
{
    return win32::TryEnterCriticalSection(&m_CriticalSection);
}
