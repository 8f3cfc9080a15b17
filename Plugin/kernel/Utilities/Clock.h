#pragma once
// The kernel's clock for time-outs and intervals.
#include <cstdint>

namespace nbprv
{
namespace Util
{
// Milliseconds since the library was loaded (monotonic, 64-bit, never wraps).
uint64_t GetMilliseconds();
} // namespace Util
} // namespace nbprv
