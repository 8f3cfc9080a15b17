#pragma once
// The performance-counter clock: monotonic raw ticks and their conversion to nanoseconds.

#include <cstdint>

// The raw performance counter (monotonic).
std::uint64_t GetHighResolutionTicks();
// Ticks elapsed since start (a value of GetHighResolutionTicks).
std::uint64_t GetElapsedTicks(std::uint64_t start);
// Ticks converted to nanoseconds with a 128-bit intermediate, so long uptimes do not
// overflow; saturates at the largest 64-bit value.
std::uint64_t TicksToNanoseconds(std::uint64_t ticks);
// Ticks per second of the counter (read once and kept).
std::uint64_t GetHighResolutionTicksFrequency();
