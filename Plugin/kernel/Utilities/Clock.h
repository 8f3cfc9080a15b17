#pragma once
// The kernel's clock for time-outs and intervals.
#include <cstdint>

namespace nbprv
{
namespace Util
{
// Milliseconds since the library was loaded (monotonic, 64-bit, never wraps).
uint64_t GetMilliseconds();
// The high-resolution counter and its ticks per second.
int64_t GetPerformanceCounter();
int64_t GetPerformanceFrequency();
// Seconds since 1970-01-01 00:00 UTC.
int64_t GetUnixTime();
} // namespace Util
} // namespace nbprv
