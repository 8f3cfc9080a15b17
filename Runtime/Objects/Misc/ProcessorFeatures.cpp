#include "Runtime/Objects/Misc/ProcessorFeatures.h"

#include <atomic>
#include <cpuid.h>

namespace
{
void HardwareCpuid(std::uint32_t leaf, std::uint32_t subLeaf, std::uint32_t regs[4])
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subLeaf, eax, ebx, ecx, edx);
    regs[0] = eax;
    regs[1] = ebx;
    regs[2] = ecx;
    regs[3] = edx;
}

std::uint64_t HardwareXgetbv(std::uint32_t xcr)
{
    std::uint32_t low = 0, high = 0;
    // Encoded directly so that no target option for the instruction is needed.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(xcr));
    return (std::uint64_t(high) << 32) | low;
}

constexpr bool Bit(std::uint32_t value, unsigned bit)
{
    return (value >> bit) & 1u;
}

ProcessorFeatureFlags g_ProcessorFeatures;
std::atomic<bool> g_ProcessorFeaturesComputed(false);

// Computes the flags before main runs.
struct ProcessorFeaturesInitializer
{
    ProcessorFeaturesInitializer() { DetectProcessorFeatures(); }
} g_ProcessorFeaturesInitializer;
} // namespace

CpuidSource GetHardwareCpuidSource()
{
    return CpuidSource{&HardwareCpuid, &HardwareXgetbv};
}

ProcessorFeatureFlags ComputeProcessorFeatures(const CpuidSource& source)
{
    ProcessorFeatureFlags flags;
    std::uint32_t regs[4] = {};
    source.cpuid(0, 0, regs);
    const std::uint32_t highestLeaf = regs[0];
    if (highestLeaf < 1)
        return flags;

    source.cpuid(1, 0, regs);
    const std::uint32_t ecx = regs[2];
    const std::uint32_t edx = regs[3];
    flags.sse = Bit(edx, 25);
    flags.sse2 = Bit(edx, 26);
    flags.sse3 = Bit(ecx, 0);
    flags.ssse3 = Bit(ecx, 9);
    flags.sse41 = Bit(ecx, 19);
    flags.sse42 = Bit(ecx, 20);
    flags.fma = Bit(ecx, 12);
    flags.f16c = Bit(ecx, 29);

    // AVX counts only when the operating system saves the SSE and AVX register state.
    const bool osxsave = Bit(ecx, 27);
    if (Bit(ecx, 28) && osxsave)
        flags.avx = (source.xgetbv(0) & 6u) == 6u;

    if (flags.avx && highestLeaf >= 7)
    {
        source.cpuid(7, 0, regs);
        flags.avx2 = Bit(regs[1], 5);
        flags.avx512f = Bit(regs[1], 16);
    }
    return flags;
}

const ProcessorFeatureFlags& GetProcessorFeatures()
{
    // A static initialiser of another file may ask before this file's has run.
    if (!g_ProcessorFeaturesComputed.load(std::memory_order_acquire))
        DetectProcessorFeatures();
    return g_ProcessorFeatures;
}

void DetectProcessorFeatures()
{
    // Static initialisation runs on one thread; afterwards the flags are only read.
    if (g_ProcessorFeaturesComputed.load(std::memory_order_acquire))
        return;
    g_ProcessorFeatures = ComputeProcessorFeatures(GetHardwareCpuidSource());
    g_ProcessorFeaturesComputed.store(true, std::memory_order_release);
}
