#pragma once
// How much a piece of work grew the process's peak resident size: the kernel's high-water
// mark is reset, the work runs, and the new mark is read (Linux /proc). Tests compare the
// figure with a control run in the same process, never with a fixed size alone, so that a
// build's own overhead (a sanitizer's) is not counted against the work.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace peakmemory
{
inline uint64_t ProcStatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoull(line.substr(prefix.size()));
    return 0;
}

// Resident bytes the process grew by at its peak while `work` ran (the peak is reset first).
inline uint64_t PeakGrowth(const std::function<void()>& work)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush;
        if (!reset)
            ADD_FAILURE() << "the peak resident size could not be reset";
    }
    const uint64_t before = ProcStatusKiB("VmHWM");
    work();
    const uint64_t peak = ProcStatusKiB("VmHWM");
    return peak > before ? (peak - before) * 1024 : 0;
}
} // namespace peakmemory
