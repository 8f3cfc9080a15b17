/*
 * Checks the processor feature flags in two ways: against made-up register values and against what
 * Linux reports for the real machine. In the first test ComputeProcessorFeatures gets a
 * CpuidSource made of two fake functions that answer from g_Fake, which is refilled for each case
 * and also notes which queries were made. The second test compares the real flags with the first
 * flags line of /proc/cpuinfo and is skipped where there is none.
 */
#include "Runtime/Objects/Misc/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
// A processor described by register values; records which queries were made.
struct FakeProcessor
{
    // The first five members are filled by position in the table test, so their order matters. The
    // two asked flags are left out there and fall back to false for each case.
    std::uint32_t highestLeaf = 0;
    std::uint32_t leaf1Ecx = 0, leaf1Edx = 0;
    std::uint32_t leaf7Ebx = 0;
    std::uint64_t xcr0 = 0;
    bool askedLeaf7 = false;
    bool askedXgetbv = false;
};
// Global because the fakes are plain functions without a context argument.
FakeProcessor g_Fake;

void FakeCpuid(std::uint32_t leaf, std::uint32_t subLeaf, std::uint32_t regs[4])
{
    // Registers come in the order EAX, EBX, ECX, EDX. Leaves that are not handled below read as
    // zero.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0)
        regs[0] = g_Fake.highestLeaf;
    else if (leaf == 1)
    {
        // Answered even when highestLeaf is 0, so code that reads leaf 1 without checking the
        // highest leaf first would report flags and fail the "no leaf 1" case.
        regs[2] = g_Fake.leaf1Ecx;
        regs[3] = g_Fake.leaf1Edx;
    }
    else if (leaf == 7 && subLeaf == 0)
    {
        g_Fake.askedLeaf7 = true;
        regs[1] = g_Fake.leaf7Ebx;
    }
}

std::uint64_t FakeXgetbv(std::uint32_t xcr)
{
    // Noted because XGETBV is an invalid instruction unless the system has set OSXSAVE, so asking
    // too early matters even if the flags come out right.
    g_Fake.askedXgetbv = true;
    return xcr == 0 ? g_Fake.xcr0 : 0;
}

// The bit must be below 32, as a wider shift is undefined.
constexpr std::uint32_t B(unsigned bit)
{
    return 1u << bit;
}

// Leaf 1 ECX with every bit the flags read, and EDX with SSE and SSE2.
constexpr std::uint32_t kAllEcx = B(0) | B(9) | B(12) | B(19) | B(20) | B(27) | B(28) | B(29);
constexpr std::uint32_t kAllEdx = B(25) | B(26);
// EBX bits of leaf 7: 5 for AVX2 and 16 for AVX-512F, which two cases below set separately.
constexpr std::uint32_t kLeaf7 = B(5) | B(16);

// Puts all eleven flags into one string, so a single comparison covers them and a failure shows
// which differ. SSE and SSE2 alone give "110000 000 00".
std::string Describe(const ProcessorFeatureFlags& f)
{
    std::ostringstream out;
    out << f.sse << f.sse2 << f.sse3 << f.ssse3 << f.sse41 << f.sse42 << ' ' << f.avx << f.avx2 << f.avx512f
        << ' ' << f.f16c << f.fma;
    return out.str();
}

TEST(ProcessorFeatures, FlagsFollowTheirBitsAndTheOperatingSystemsAvxState)
{
    struct Case
    {
        const char* what;
        std::uint32_t highestLeaf, ecx, edx, leaf7;
        std::uint64_t xcr0;
        const char* expected; // SSE..SSE4.2, AVX AVX2 AVX-512F, F16C FMA
        bool asksLeaf7, asksXgetbv;
    };
    // With XCR0 at 0x3 the AVX state bit (value 4) is missing, so the three AVX flags drop to 000
    // while F16C and FMA stay 11. AVX-512F asks for no more than the AVX state: 0x7 is enough in
    // the first case.
    const Case cases[] = {
        {"everything", 13, kAllEcx, kAllEdx, kLeaf7, 0x7, "111111 111 11", true, true},
        {"no leaf 1", 0, kAllEcx, kAllEdx, kLeaf7, 0x7, "000000 000 00", false, false},
        {"only SSE and SSE2", 1, 0, kAllEdx, 0, 0, "110000 000 00", false, false},
        {"SSE3 and SSE4.1 alone", 1, B(0) | B(19), 0, 0, 0, "001010 000 00", false, false},
        {"AVX state not saved", 13, kAllEcx, kAllEdx, kLeaf7, 0x3, "111111 000 11", false, true},
        {"only SSE state saved", 13, kAllEcx, kAllEdx, kLeaf7, 0x2, "111111 000 11", false, true},
        {"no OSXSAVE", 13, kAllEcx & ~B(27), kAllEdx, kLeaf7, 0x7, "111111 000 11", false, false},
        {"no AVX bit", 13, kAllEcx & ~B(28), kAllEdx, kLeaf7, 0x7, "111111 000 11", false, false},
        {"highest leaf below 7", 6, kAllEcx, kAllEdx, kLeaf7, 0x7, "111111 100 11", false, true},
        {"AVX2 without AVX-512F", 7, kAllEcx, kAllEdx, B(5), 0x7, "111111 110 11", true, true},
        {"AVX-512F without AVX2", 7, kAllEcx, kAllEdx, B(16), 0xE7, "111111 101 11", true, true},
        {"F16C and FMA alone", 1, B(12) | B(29), 0, 0, 0, "000000 000 11", false, false},
    };
    const CpuidSource fake{FakeCpuid, FakeXgetbv};
    for (const Case& c : cases)
    {
        g_Fake = FakeProcessor{c.highestLeaf, c.ecx, c.edx, c.leaf7, c.xcr0};
        EXPECT_EQ(Describe(ComputeProcessorFeatures(fake)), c.expected) << c.what;
        // Leaf 7 is expected only if AVX is usable and the highest leaf is at least 7.
        EXPECT_EQ(g_Fake.askedLeaf7, c.asksLeaf7) << c.what;
        // XGETBV is expected only if both the OSXSAVE and the AVX bit are set.
        EXPECT_EQ(g_Fake.askedXgetbv, c.asksXgetbv) << c.what;
    }
}

std::set<std::string> CpuinfoFlags()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
    {
        // Matches only at the start of the line, so a line such as "vmx flags" is passed over. The
        // first match, that of the first processor listed, is returned.
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;)
            flags.insert(word);
        return flags;
    }
    // Also reached when the file can't be opened, since the first read then fails.
    return {};
}

TEST(ProcessorFeatures, AgreeWithTheSystemsProcessorFlags)
{
    const std::set<std::string> system = CpuinfoFlags();
    if (system.empty())
        GTEST_SKIP() << "/proc/cpuinfo lists no flags";
    const ProcessorFeatureFlags& flags = GetProcessorFeatures();
    const auto has = [&](const char* name) { return system.count(name) != 0; };
    EXPECT_EQ(flags.sse, has("sse"));
    EXPECT_EQ(flags.sse2, has("sse2"));
    // Linux lists SSE3 under the name "pni".
    EXPECT_EQ(flags.sse3, has("pni"));
    EXPECT_EQ(flags.ssse3, has("ssse3"));
    EXPECT_EQ(flags.sse41, has("sse4_1"));
    EXPECT_EQ(flags.sse42, has("sse4_2"));
    EXPECT_EQ(flags.avx, has("avx"));
    EXPECT_EQ(flags.avx2, has("avx2"));
    // The system hides these when it does not enable the registers they need, while the
    // flags follow the processor's bits (FMA, F16C) or the AVX state only (AVX-512F).
    if (has("fma"))
        EXPECT_TRUE(flags.fma);
    if (has("f16c"))
        EXPECT_TRUE(flags.f16c);
    if (has("avx512f"))
        EXPECT_TRUE(flags.avx512f);
    if (!flags.avx)
        EXPECT_FALSE(flags.avx512f);
    // Computing again gives the same answer.
    const ProcessorFeatureFlags again = ComputeProcessorFeatures(GetHardwareCpuidSource());
    EXPECT_EQ(Describe(again), Describe(flags));
}
} // namespace
