#pragma once
// Thread-local storage slots in the Windows form (allocate a slot index, set and get a
// per-thread pointer), over POSIX thread keys. A fresh slot reads null on every thread.

#include <cstdint>

namespace win32
{
constexpr std::uint32_t kTlsOutOfIndexes = 0xFFFFFFFFu;

// A new slot index, or kTlsOutOfIndexes when the system has none left.
std::uint32_t TlsAlloc();
// Releases a slot; false for an index that is not allocated.
bool TlsFree(std::uint32_t index);
// The calling thread's value of the slot (null when never set or the index is bad).
void* TlsGetValue(std::uint32_t index);
// Sets the calling thread's value of the slot; false for a bad index.
bool TlsSetValue(std::uint32_t index, void* value);
} // namespace win32
