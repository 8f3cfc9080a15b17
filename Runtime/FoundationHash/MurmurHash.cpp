/*
 * Four independent hashes with one shape: mix whole blocks into h, fold in the few bytes left
 * over, then scramble h so that the last input reaches all its bits. They differ in block size,
 * constants and where the length enters, so their results are not interchangeable. No state
 * survives a call, and with length 0 the key is not read.
 */
#include "Runtime/FoundationHash/MurmurHash.h"

#include <cstring>

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);

    const size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint64_t k;
        // memcpy allows a key at any alignment.
        std::memcpy(&k, data + i * 8, sizeof(k));
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // For 11 bytes there is one block, the tail starts at byte 8, and length & 7 is 3.
    const unsigned char* tail = data + blocks * 8;
    // Entering at the tail's size and falling through collects exactly the bytes that remain. The
    // multiply sits in case 1, so it runs once for any tail and not at all without one.
    switch (length & 7)
    {
    case 7:
        h ^= static_cast<uint64_t>(tail[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= static_cast<uint64_t>(tail[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= static_cast<uint64_t>(tail[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= static_cast<uint64_t>(tail[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= static_cast<uint64_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint64_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(tail[0]);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

namespace
{
inline uint32_t Read32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Rotl32(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

// The block is scrambled before it meets h, and h is multiplied first, so the order of blocks
// matters.
inline void Mix2A(uint32_t& h, uint32_t k)
{
    const uint32_t m = 0x5bd1e995u;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
}
} // namespace

uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995u;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    uint32_t h = seed;
    size_t remaining = length;
    for (; remaining >= 4; remaining -= 4, data += 4)
        Mix2A(h, Read32(data));
    uint32_t t = 0;
    switch (remaining)
    {
    case 3:
        t ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        t ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        t ^= uint32_t(data[0]);
    }
    // Runs even for an empty tail: t is 0 then, but h is still multiplied, which changes the
    // result.
    Mix2A(h, t);
    // Without the length, a tail of 1 byte and the same byte followed by a zero would hash alike.
    Mix2A(h, static_cast<uint32_t>(length));
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

void MurmurHash3_x86_32(const void* key, size_t length, uint32_t seed, uint32_t* out)
{
    const uint32_t c1 = 0xcc9e2d51u;
    const uint32_t c2 = 0x1b873593u;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    const size_t blocks = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint32_t k = Read32(data + i * 4);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3)
    {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    // The tail gets the same scrambling as a block, but h skips the rotate and multiply-add that
    // follow a full block.
    case 1:
        k ^= uint32_t(tail[0]);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    *out = h;
}

uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995u;
    const int r = 24;
    // Only the low 32 bits of the length enter. The loop below counts length down, so this has to
    // come first.
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    const uint8_t* data = static_cast<const uint8_t*>(key);
    while (length >= 4)
    {
        uint32_t k;
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // Unlike in MurmurHash2A, tail bytes go straight into h, and h is left alone when none remain.
    switch (length)
    {
    case 3:
        h ^= static_cast<uint32_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}
