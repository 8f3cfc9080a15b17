#pragma once
// The performance counter: a monotonic tick count and its fixed frequency.

#include <cstdint>

namespace win32
{
// The monotonic counter in ticks (nanoseconds of the system's monotonic clock).
std::uint64_t QueryPerformanceCounter();
// Ticks per second (constant for the process).
std::uint64_t QueryPerformanceFrequency();
} // namespace win32
