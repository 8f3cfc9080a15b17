#pragma once
// Tests that pin a cost as linear in a count: the calling thread's processor time, which the
// tests and builds running beside it on a busy machine do not add to, as they do to the wall
// clock's. Compare two counts' figures per item in the same process (one 16 times the other),
// with a margin for a larger working set missing the caches more often; never a fixed time.

#include <ctime>

namespace threadtime
{
// The calling thread's processor time in nanoseconds.
inline double Nanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}
} // namespace threadtime
