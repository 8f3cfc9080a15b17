#pragma once
// A file time stamp: seconds since 1970-01-01 00:00:00 UTC as a 48-bit count split in two
// fields, and a fraction (100-nanosecond units, low 16 bits). Zero by default. 8 bytes.

#include <cstdint>

struct DateTime
{
    uint16_t highSeconds = 0; // bits 32..47 of the seconds
    uint16_t fraction = 0;
    uint32_t lowSeconds = 0; // bits 0..31 of the seconds

    DateTime() = default;
    // Whole seconds since 1970 (bits 0..47 kept), fraction 0.
    explicit DateTime(int64_t seconds)
        : highSeconds(static_cast<uint16_t>(static_cast<uint64_t>(seconds) >> 32)),
          lowSeconds(static_cast<uint32_t>(seconds))
    {
    }
    uint64_t GetSeconds() const { return (static_cast<uint64_t>(highSeconds) << 32) | lowSeconds; }
    bool operator==(const DateTime& other) const
    {
        return highSeconds == other.highSeconds && fraction == other.fraction &&
               lowSeconds == other.lowSeconds;
    }
    bool operator!=(const DateTime& other) const { return !(*this == other); }
};
static_assert(sizeof(DateTime) == 8, "DateTime is 8 bytes");

// A file time (100-nanosecond intervals since 1601-01-01) as a time stamp.
inline void FileTimeToUnixTime(uint64_t fileTime, DateTime& out)
{
    const uint64_t ticks = fileTime / 10000000ull;
    const uint64_t seconds = ticks - 11644473600ull;
    out.lowSeconds = static_cast<uint32_t>(seconds);
    out.highSeconds = static_cast<uint16_t>(seconds >> 32);
    out.fraction = static_cast<uint16_t>(fileTime - ticks * 10000000ull);
}
