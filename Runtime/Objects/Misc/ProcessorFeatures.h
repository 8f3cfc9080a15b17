#pragma once
// Instruction-set extensions of the processor, computed once from CPUID by a static
// initialiser before the player starts, and read-only afterwards.

#include <cstdint>

struct ProcessorFeatureFlags
{
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false; // the processor has it and the operating system saves its registers
    bool avx2 = false;
    bool avx512f = false;
    bool f16c = false;
    bool fma = false;
};

// The flags of this processor (computed on first use when asked before the static
// initialiser has run).
const ProcessorFeatureFlags& GetProcessorFeatures();
// Computes the flags from CPUID; idempotent (the static initialiser calls it).
void DetectProcessorFeatures();

// The processor queries the flags are computed from, replaceable for tests.
struct CpuidSource
{
    // Registers eax, ebx, ecx, edx of CPUID (leaf, subLeaf).
    void (*cpuid)(std::uint32_t leaf, std::uint32_t subLeaf, std::uint32_t regs[4]);
    // XGETBV of the register (only called when OSXSAVE is set).
    std::uint64_t (*xgetbv)(std::uint32_t xcr);
};
// The real instructions.
CpuidSource GetHardwareCpuidSource();
ProcessorFeatureFlags ComputeProcessorFeatures(const CpuidSource& source);
