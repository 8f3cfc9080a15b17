#include "Plugin/kernel/Platform/Clock.h"

#include <time.h>

namespace nbprv
{
namespace Internal
{
namespace
{
uint64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The load time: taken at the first call, which the static initialiser below makes while the
// library loads, so a clock read from another static initialiser still sees a set value.
uint64_t LoadTimeMilliseconds()
{
    static const uint64_t s_LoadTime = MonotonicNanoseconds() / 1000000u;
    return s_LoadTime;
}

[[maybe_unused]] const uint64_t g_RecordLoadTime = LoadTimeMilliseconds();
} // namespace

uint64_t GetMilliseconds()
{
    const uint64_t now = MonotonicNanoseconds() / 1000000u;
    const uint64_t loadTime = LoadTimeMilliseconds();
    return now >= loadTime ? now - loadTime : 0;
}

uint64_t GetSystemTicks()
{
    return MonotonicNanoseconds() / 1000000u;
}

int64_t GetPerformanceCounter()
{
    return static_cast<int64_t>(MonotonicNanoseconds());
}

int64_t GetPerformanceFrequency()
{
    return 1000000000;
}
} // namespace Internal
} // namespace nbprv
