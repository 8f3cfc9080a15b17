#pragma once
// A file time stamp: 64-bit seconds since 1970; zero by default.

#include <cstdint>

struct DateTime
{
    int64_t seconds = 0;

    DateTime() = default;
    explicit DateTime(int64_t value) : seconds(value) {}
    bool operator==(const DateTime& other) const { return seconds == other.seconds; }
    bool operator!=(const DateTime& other) const { return seconds != other.seconds; }
};
