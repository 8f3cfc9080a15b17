/*
 * Counts monotonic clock time in nanoseconds, so the frequency is a constant.
 */
#include "Platform/Win32/PerformanceCounter.h"

#include <ctime>

namespace win32
{
std::uint64_t QueryPerformanceCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 5 ns give 2000000005.
    return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

std::uint64_t QueryPerformanceFrequency()
{
    return 1000000000u;
}
} // namespace win32
