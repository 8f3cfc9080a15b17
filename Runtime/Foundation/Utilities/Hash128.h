#pragma once
// A 128-bit content hash: 16 bytes, also seen as four 32-bit or two 64-bit little-endian
// words (the two halves are SpookyHash's seeds and results). All zeros by default.

#include <cstddef>
#include <cstdint>
#include <string>

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    };

    Hash128() : u64{0, 0} {}
    bool operator==(const Hash128& other) const { return u64[0] == other.u64[0] && u64[1] == other.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// 32 lower-case hexadecimal characters, two per byte in byte order, high nibble first.
std::string Hash128ToString(const uint8_t bytes[16]);
std::string Hash128ToString(const Hash128& hash);
// The same for four words laid out little-endian.
std::string Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3);

// Parses count / 2 bytes (16 when count > 32; an odd last character is ignored). Any
// character that is not a hexadecimal digit counts as 0; bytes not parsed stay 0.
Hash128 StringToHash128(const char* characters, size_t count);
Hash128 StringToHash128(const std::string& text);
