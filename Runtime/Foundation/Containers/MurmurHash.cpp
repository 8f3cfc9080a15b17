/*
 * Hashes a byte buffer to 64 bits by folding whole 8-byte blocks into a seeded state, then the
 * leftover bytes, then a final mix.
 */
#include "Runtime/Foundation/Containers/MurmurHash.h"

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
        // Copying with memcpy keeps the read valid at any address; the block takes the host's byte
        // order.
        std::memcpy(&k, data + i * 8, sizeof(k));
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    const unsigned char* tail = data + blocks * 8;
    // Falls through from the last leftover byte down: length 12 enters at case 4 after one block,
    // while a multiple of 8 skips the switch.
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
