#pragma once
// A critical section in the Windows form: recursive for the owning thread, spinning a given
// number of times before it blocks.

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace win32
{
struct CriticalSection
{
    pthread_mutex_t lock;
    std::atomic<std::uint32_t> owner; // thread ID of the owner, 0 when free
    std::uint32_t recursion;          // locks held by the owner
    std::uint32_t spinCount;
};

void InitializeCriticalSectionAndSpinCount(CriticalSection* section, std::uint32_t spinCount);
void DeleteCriticalSection(CriticalSection* section);
void EnterCriticalSection(CriticalSection* section);
// True when the calling thread now owns the section (also when it owned it already).
bool TryEnterCriticalSection(CriticalSection* section);
// Releases one level of ownership; a call from a thread that does not own the section is
// ignored (returns false).
bool LeaveCriticalSection(CriticalSection* section);
} // namespace win32
