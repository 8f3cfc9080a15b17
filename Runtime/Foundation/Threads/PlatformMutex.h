#pragma once
// The critical section under Mutex: recursive for its owner, spinning 200 times before it
// blocks.

#include "Platform/Win32/CriticalSection.h"

class PlatformMutex
{
public:
    static constexpr unsigned kSpinCount = 200;

    PlatformMutex();
    ~PlatformMutex();
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    win32::CriticalSection m_CriticalSection;
};
