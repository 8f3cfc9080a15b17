#include "Runtime/Foundation/Threads/HighResolutionTimer.h"

#include "Platform/Win32/PerformanceCounter.h"

#include <limits>

std::uint64_t GetHighResolutionTicks()
{
    return win32::QueryPerformanceCounter();
}

std::uint64_t GetElapsedTicks(std::uint64_t start)
{
    return GetHighResolutionTicks() - start;
}

std::uint64_t GetHighResolutionTicksFrequency()
{
    static const std::uint64_t frequency = win32::QueryPerformanceFrequency();
    return frequency;
}

std::uint64_t TicksToNanoseconds(std::uint64_t ticks)
{
    // ticks * 1e9 passes 64 bits after about 18 seconds of uptime at a 1 GHz counter, so
    // the product is formed in 128 bits.
    const std::uint64_t frequency = GetHighResolutionTicksFrequency();
    if (frequency == 0)
        return 0;
    const unsigned __int128 nanoseconds = static_cast<unsigned __int128>(ticks) * 1000000000u / frequency;
    if (nanoseconds > std::numeric_limits<std::uint64_t>::max())
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(nanoseconds);
}
