#pragma once
// The engine's lock: a recursive critical section that spins before it blocks.

#include "Runtime/Foundation/Threads/PlatformMutex.h"

class Mutex : public PlatformMutex
{
public:
    // Locks the mutex for the lifetime of the object.
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

    Mutex() = default;
    ~Mutex() = default;

    // Blocks until the calling thread owns the mutex; a thread that owns it already
    // takes it again and must unlock once per lock.
    void Lock() { PlatformMutex::Lock(); }
    void Unlock() { PlatformMutex::Unlock(); }
    // True when the mutex was acquired (also when the caller already owns it).
    bool TryLock() { return PlatformMutex::TryLock(); }
};
