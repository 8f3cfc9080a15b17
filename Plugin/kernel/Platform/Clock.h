#pragma once
// The kernel's clocks. Every value is 64-bit and monotonic, so none of them wraps.
#include <cstdint>

namespace nbprv
{
namespace Internal
{
// Milliseconds since the library was loaded (monotonic clock; the load time is taken by a
// static initialiser before any export can be called).
uint64_t GetMilliseconds();

// Milliseconds of the monotonic system clock (time since an unspecified start, usually boot).
uint64_t GetSystemTicks();

// The high-resolution counter and its ticks per second.
int64_t GetPerformanceCounter();
int64_t GetPerformanceFrequency();
} // namespace Internal
} // namespace nbprv
