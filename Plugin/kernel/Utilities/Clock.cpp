/*
 * Forwards the millisecond and performance-counter calls to the platform layer's clock and takes
 * calendar time, in whole seconds, from the C library's time function.
 */
#include "Plugin/kernel/Utilities/Clock.h"

#include <ctime>

#include "Plugin/kernel/Platform/Clock.h"

namespace nbprv
{
namespace Util
{
uint64_t GetMilliseconds()
{
    return Internal::GetMilliseconds();
}

int64_t GetPerformanceCounter()
{
    return Internal::GetPerformanceCounter();
}

int64_t GetPerformanceFrequency()
{
    return Internal::GetPerformanceFrequency();
}

int64_t GetUnixTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}
} // namespace Util
} // namespace nbprv
