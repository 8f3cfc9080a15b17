#pragma once
// A PCM WAV file in memory (format tag 1), for the programs that make sounds for the kit:
// generated clips of sample data, tests and benchmarks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace AudioKit
{
// The header for the shape, then the given sample bytes (little-endian, interleaved).
inline std::vector<uint8_t> MakePCMWavFile(int channels, int rate, int bits, const void* samples,
                                           size_t bytes)
{
    std::vector<uint8_t> out(44 + bytes);
    auto put32 = [&out](size_t at, uint32_t value) { std::memcpy(out.data() + at, &value, 4); };
    auto put16 = [&out](size_t at, uint16_t value) { std::memcpy(out.data() + at, &value, 2); };
    const uint32_t align = uint32_t(channels) * uint32_t(bits / 8);
    std::memcpy(out.data(), "RIFF", 4);
    put32(4, uint32_t(36 + bytes));
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, uint16_t(channels));
    put32(24, uint32_t(rate));
    put32(28, uint32_t(rate) * align);
    put16(32, uint16_t(align));
    put16(34, uint16_t(bits));
    std::memcpy(out.data() + 36, "data", 4);
    put32(40, uint32_t(bytes));
    if (bytes > 0)
        std::memcpy(out.data() + 44, samples, bytes);
    return out;
}
} // namespace AudioKit
