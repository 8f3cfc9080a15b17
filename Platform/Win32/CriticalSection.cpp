#include "Platform/Win32/CriticalSection.h"

#include "Platform/Win32/BlockingWait.h"
#include "Platform/Win32/Thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace win32
{
namespace
{
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

inline void TakeOwnership(CriticalSection* section, std::uint32_t self)
{
    section->owner.store(self, std::memory_order_relaxed);
    section->recursion = 1;
}
} // namespace

void InitializeCriticalSectionAndSpinCount(CriticalSection* section, std::uint32_t spinCount)
{
    pthread_mutex_init(&section->lock, nullptr);
    section->owner.store(0, std::memory_order_relaxed);
    section->recursion = 0;
    section->spinCount = spinCount;
}

void DeleteCriticalSection(CriticalSection* section)
{
    pthread_mutex_destroy(&section->lock);
}

void EnterCriticalSection(CriticalSection* section)
{
    const std::uint32_t self = GetCurrentThreadId();
    // Only the owner can have stored its own ID, so this read decides recursion safely.
    if (section->owner.load(std::memory_order_relaxed) == self)
    {
        ++section->recursion;
        return;
    }
    for (std::uint32_t spin = 0; spin < section->spinCount; ++spin)
    {
        if (pthread_mutex_trylock(&section->lock) == 0)
        {
            TakeOwnership(section, self);
            return;
        }
        CpuRelax();
    }
    if (pthread_mutex_trylock(&section->lock) != 0)
    {
        BlockingWaitScope blocking;
        pthread_mutex_lock(&section->lock);
    }
    TakeOwnership(section, self);
}

bool TryEnterCriticalSection(CriticalSection* section)
{
    const std::uint32_t self = GetCurrentThreadId();
    if (section->owner.load(std::memory_order_relaxed) == self)
    {
        ++section->recursion;
        return true;
    }
    if (pthread_mutex_trylock(&section->lock) != 0)
        return false;
    TakeOwnership(section, self);
    return true;
}

bool LeaveCriticalSection(CriticalSection* section)
{
    if (section->owner.load(std::memory_order_relaxed) != GetCurrentThreadId() || section->recursion == 0)
        return false;
    if (--section->recursion == 0)
    {
        section->owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&section->lock);
    }
    return true;
}
} // namespace win32
